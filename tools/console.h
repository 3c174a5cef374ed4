// Console output of the tools: where it goes and how it is printed.
#pragma once

namespace corvane {

// Finds the tools a place to print. Standard output that is open (a
// terminal, a pipe, a file, a socket, a device: the caller's console or
// redirection) is kept. When it is closed:
// - with a controlling terminal (a shell that ran "corvane tool >&-"), the
//   messages go to that terminal, after one line feed;
// - without one (started from a desktop launcher with no console), the
//   messages are kept in memory and written, when the tool ends, to
//   "bench.txt" in the current folder through the program's one file
//   writer (AtomicFile), after whatever bench.txt already held: nothing the
//   user had there is lost. A bench.txt that is one of the command line's
//   files (an input or an output of the tool), or is not a regular file, is
//   left alone and the run fails (the report could not be written).
// A closed standard input or error is opened on /dev/null, so that no file
// the tool opens later takes the place of a standard stream.
void attachConsole();

// The words of the command line, for the bench.txt check above.
void rememberCommandWords(int argc, char** argv);

// printf-style output to standard output. Every tool message goes through
// it; standard error is used only to say that standard output failed.
void printMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sends the messages printed so far to standard output now (a progress line
// before a long search).
void flushMessages();

// Flushes standard output (writes bench.txt, when the messages go there)
// and tells whether every message reached it: 0, or the first write
// error's errno value (-1 when the error gave none).
int messageError();

}  // namespace corvane
