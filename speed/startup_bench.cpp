// Start-up time of the program: from starting `corvane bench 1 64 1` to the
// moment its engine report has been printed and the 64 MB table is ready,
// i.e. the line after the report. Runs the program several times and prints
// the fastest, median and slowest start.
//
//   startup_bench [path-to-corvane] [runs]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds until the bench's table header appears on the child's
// standard output, or a negative value when it never does.
double timeOneStart(const char* program) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(program, program, "bench", "1", "64", "1", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string seen;
    double ms = -1;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(fds[0], chunk, sizeof chunk);
        if (got <= 0) break;
        seen.append(chunk, static_cast<std::size_t>(got));
        if (ms < 0 && seen.find("  #       nodes") != std::string::npos)
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = argc > 1 ? argv[1] : "./corvane";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = timeOneStart(program);
        if (ms < 0) {
            std::fprintf(stderr, "%s did not print its engine report\n", program);
            return 1;
        }
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("start-up to the engine report (%d runs of %s bench 1 64 1):\n", runs, program);
    std::printf("  min %.1f ms   median %.1f ms   max %.1f ms\n", times.front(), times[times.size() / 2],
                times.back());
    return 0;
}
