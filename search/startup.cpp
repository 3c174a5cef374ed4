#include "search/startup.h"

#include "book/book.h"
#include "egdb/select.h"
#include "egdb/trice.h"
#include "nn/load_nets.h"
#include "search/engine.h"
#include "search/params.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

#include "board/platform.h"

#ifndef _WIN32
#include <unistd.h>
#endif

// Where an installed program keeps its data, relative to its bin/ folder
// (the build sets it from the install folders).
#ifndef CORVANE_DATA_FROM_BIN
#define CORVANE_DATA_FROM_BIN "../share/corvane"
#endif

namespace corvane {
namespace {

// Created once and never destroyed: the engine thread may still be waiting
// on them while the process exits.
Event* go = nullptr;
Event* idle = nullptr;
std::atomic<EngineThreadBody> threadBody{nullptr};
std::string bookFile;  // the book file loaded at start-up

void engineThreadMain() {
    for (;;) {
        idle->set();
        go->wait();
        idle->reset();
        if (const EngineThreadBody body = threadBody.load()) body();
    }
}

}  // namespace

Event& goEvent() { return *go; }
Event& idleEvent() { return *idle; }
void setEngineThreadBody(EngineThreadBody body) { threadBody.store(body); }

std::string executableFolder() {
#ifdef _WIN32
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) return {};
#else
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
#endif
    return std::filesystem::path(std::string(path, static_cast<std::size_t>(n))).parent_path().string();
}

std::string findOpeningBookFile(const std::string& currentFolder, const std::string& executableFolder) {
    namespace fs = std::filesystem;
    const auto isFile = [](const fs::path& path) {
        std::error_code error;
        return fs::is_regular_file(path, error);
    };
    const fs::path here = fs::path(currentFolder) / BookFileName;
    if (isFile(here)) return here.string();
    if (executableFolder.empty()) return {};
    const fs::path installed = (fs::path(executableFolder) / CORVANE_DATA_FROM_BIN / BookFileName).lexically_normal();
    if (isFile(installed)) return installed.string();
    const fs::path beside = fs::path(executableFolder) / BookFileName;
    if (isFile(beside)) return beside.string();
    return {};
}

const std::string& openingBookFile() { return bookFile; }

bool initEngine() {
    if (!prepareEngine()) return false;

    // 12. The engine thread and its events.
    go = new Event(false);
    idle = new Event(true);
    std::thread(engineThreadMain).detach();
    return true;
}

bool prepareEngine() {
    // 1-3. Nets, search parameters, the book object.
    loadNets(engine.nets);
    readSearchParams("search_params.txt");
    engine.book = createOpeningBook();

    // 4-5. The main thread's context.
    clearHistory(engine.mainThread);
    engine.accumulatorSize = engine.nets.maxFirstHidden();
    if (!prepareSearchThread(engine.mainThread, engine.accumulatorSize)) return false;

    // 6-7. The book's random choice, the thread count.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    if (searchParams.threads > 0) engine.threadCount = std::min(searchParams.threads, MaxThreads);

    // 8. The table, falling back to 64 MB. Without even that there is no
    // table here; bench and the tools allocate their own and report failure.
    if (!engine.tt.allocate(engine.tt.sizeMB)) static_cast<void>(engine.tt.allocate(64));

    // 9-10. Book file and endgame database.
    // The current folder's book first, else the installed or built one.
    bookFile = findOpeningBookFile("", executableFolder());
    if (!bookFile.empty() && loadBook(*engine.book, bookFile) == 0) bookFile.clear();
    if (dbSettings.enableWld != 0 && !engine.db.loaded) openDefaultDb(engine.db);

    // 11. The start position with an empty record.
    setStartPosition(engine.board);
    engine.game.start = engine.board;
    engine.game.ply = 0;
    engine.game.moves[0] = NoMove;
    return true;
}

std::string engineReport() {
    std::string report;
    const EndgameDbState& db = engine.db;
    if (db.loaded) {
        report += "Database : " + std::to_string(db.maxPieces) + "-piece " +
                  (db.kind == DbKind::Trice ? "Perfect Play" : "Win/Loss/Draw") +
                  (db.kind == DbKind::Builtin && db.fromResource ? " (built in)" : "") + "\n";
    } else {
        report += "No Database Loaded\n";
    }
    if (!triceDbProblem().empty()) report += triceDbProblem() + "\n";
    if (engine.book) {
        report += "Opening Book : " + std::to_string(engine.book->positionCount) + " positions";
        if (bookSetting != 0 && !bookFile.empty()) {
            std::error_code error;
            const std::filesystem::path shown = std::filesystem::absolute(bookFile, error);
            report += " from " + (error ? bookFile : shown.lexically_normal().string());
        }
        report += "\n";
    }
    else
        report += "Opening Book : not loaded.\n";
    report += "Neural Nets : " + std::to_string(engine.nets.loadedCount());
    if (!engine.nets.netsSource.empty()) report += " (" + engine.nets.netsSource + ")";
    report += "\n";
    report += "Search threads : " + std::to_string(engine.threadCount.load()) + "\n";
    report += searchParamsReportLine();
    return report;
}

}  // namespace corvane
