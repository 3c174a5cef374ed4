/*
 * Brings an engine from empty to searchable, then describes in text what was loaded. The path
 * helpers turn the environment and the executable's place into candidate files and return an empty
 * string when nothing fits. startEngine keeps the names it found in engine.userFiles and
 * engine.bookFile, and engineReport later compares them with the current settings to decide which
 * ones to print. The order of the steps matters: user files are located before the parameters are
 * read and the database is opened, and nets are loaded before the search buffers are sized.
 */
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

#include "base/platform.h"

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

// Finds the user's files and points an engine's database settings at
// them; the parameters file is read by the caller.
void findUsersFiles(Engine::UserFiles& userFiles, DbSettings& dbSettings) {
    // The lookups pass an empty current folder, so a hit there comes back as a bare name such as
    // search_params.txt, while a hit in the user's folder has that folder in front.
    const std::string userFolder = userDataFolder();
    userFiles.searchParams = findUserFile(SearchParamsFileName, false, "", userFolder);
    userFiles.container = findUserFile(DbOverrideFile, false, "", userFolder);
    if (!userFiles.container.empty()) dbSettings.containerFile = userFiles.container;
    // An absolute dbPath is taken as given and skips the lookup. If setDbPath refuses the folder
    // found, its name is dropped so that the report cannot credit it.
    if (std::filesystem::path(dbSettings.dbPath).is_relative()) {
        userFiles.triceFolder = findUserFile(dbSettings.dbPath, true, "", userFolder);
        if (!userFiles.triceFolder.empty() && !setDbPath(dbSettings, userFiles.triceFolder))
            userFiles.triceFolder.clear();
    }
}

// "User file : NAME from PATH" for a file the start-up used (path not
// empty), with the path made absolute.
std::string userFileLine(const char* name, const std::string& path) {
    if (path.empty()) return {};
    std::error_code error;
    // The error_code overload reports failure without throwing; the path is then shown as it was
    // given.
    const std::filesystem::path shown = std::filesystem::absolute(path, error);
    return std::string("User file : ") + name + " from " + (error ? path : shown.lexically_normal().string()) + "\n";
}

}  // namespace

std::string executableFolder() {
#ifdef _WIN32
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A return equal to the buffer size means the path was cut off, so it is refused like a
    // failure.
    if (n == 0 || n >= sizeof path) return {};
#else
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string below is built from the returned length.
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
    // With no executable folder, the default relative path below would be resolved against the
    // current folder.
    if (executableFolder.empty()) return {};
    // With the default macro, /usr/bin gives /usr/share/corvane/opening.cvb. The ".." is folded as
    // text, without following links.
    const fs::path installed = (fs::path(executableFolder) / CORVANE_DATA_FROM_BIN / BookFileName).lexically_normal();
    if (isFile(installed)) return installed.string();
    const fs::path beside = fs::path(executableFolder) / BookFileName;
    if (isFile(beside)) return beside.string();
    return {};
}

std::string userDataFolder() {
    namespace fs = std::filesystem;
#ifdef _WIN32
    const char* local = std::getenv("LOCALAPPDATA");
    return local && *local ? (fs::path(local) / "corvane").string() : std::string();
#else
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An empty value is not absolute, so it falls through to HOME just as a relative one does.
    if (xdg && fs::path(xdg).is_absolute()) return (fs::path(xdg) / "corvane").string();
    const char* home = std::getenv("HOME");
    return home && *home ? (fs::path(home) / ".local" / "share" / "corvane").string() : std::string();
#endif
}

std::string findUserFile(const std::string& name, bool folder, const std::string& currentFolder,
                         const std::string& userFolder) {
    namespace fs = std::filesystem;
    const auto fits = [folder](const fs::path& path) {
        std::error_code error;
        return folder ? fs::is_directory(path, error) : fs::is_regular_file(path, error);
    };
    const fs::path here = fs::path(currentFolder) / name;
    if (fits(here)) return here.string();
    // Joining an empty folder would leave the bare name and so search the process's own folder.
    if (userFolder.empty()) return {};
    const fs::path users = fs::path(userFolder) / name;
    return fits(users) ? users.string() : std::string();
}

EngineStart startEngine(Engine& engine) {
    // 1-3. Nets, search parameters, the book object.
    loadNets(engine.nets);
    findUsersFiles(engine.userFiles, engine.dbSettings);
    readSearchParams(engine.params, engine.userFiles.searchParams.empty() ? SearchParamsFileName
                                                                        : engine.userFiles.searchParams);
    // The book object must exist before loadBook below, which is handed a reference to it.
    engine.book = createOpeningBook();

    // 4-5. The main thread's context.
    clearHistory(engine.mainThread);
    engine.accumulatorSize = engine.nets.maxFirstHidden();
    // Failure returns at once, before the table, book file, database and start position are set
    // up.
    if (!prepareSearchThread(engine.mainThread, engine.accumulatorSize)) return EngineStart::NoSearchBuffers;

    // 6-7. The book's random choice, the thread count.
    engine.random.seed(static_cast<u64>(std::time(nullptr)));
    // A parameter of zero or less leaves the thread count as it was; a larger one is capped at
    // MaxThreads.
    if (engine.params.threads > 0) engine.threadCount = std::min(engine.params.threads, MaxThreads);

    // 8. The table, falling back to 64 MB. Without even that there is no
    // table here; bench and the tools allocate their own and report failure.
    static_cast<void>(engine.setHashSize(engine.tt.sizeMB));

    // 9-10. Book file and endgame database.
    // The current folder's book first, else the installed or built one.
    std::string& bookFile = engine.bookFile;
    bookFile = findOpeningBookFile("", executableFolder());
    // A zero from loadBook clears the name, so the report does not present that file as the book's
    // source.
    if (!bookFile.empty() && loadBook(*engine.book, bookFile) == 0) bookFile.clear();
    if (engine.dbSettings.enableWld != 0 && !engine.db.loaded) openDefaultDb(engine.db, engine.dbSettings);

    // 11. The start position with an empty record.
    setStartPosition(engine.board);
    // The record takes its start from the board, so the board has to be set first.
    engine.game.start = engine.board;
    engine.game.ply = 0;
    engine.game.moves[0] = NoMove;
    // Missing nets are judged last, so NetsMissing is returned after all the other steps have run.
    return engine.nets.loadedCount() < engine.nets.size() ? EngineStart::NetsMissing : EngineStart::Ready;
}

std::string Engine::report() const { return engineReport(*this); }

std::string engineReport(const Engine& engine) {
    const Engine::UserFiles& userFiles = engine.userFiles;
    std::string report;
    const EndgameDbState& db = engine.db;
    if (db.loaded) {
        report += "Database : " + std::to_string(db.maxPieces) + "-piece " +
                  (db.kind == DbKind::Trice ? "Perfect Play" : "Win/Loss/Draw") +
                  (db.kind == DbKind::Builtin && db.fromResource ? " (built in)" : "") + "\n";
    } else {
        report += "No Database Loaded\n";
    }
    // The problem lines do not depend on db.loaded, so they can follow either line above.
    if (!triceDbProblem().empty()) report += triceDbProblem() + "\n";
    if (db.kind == DbKind::Builtin && !builtinDbProblem().empty())
        report += engine.dbSettings.containerFile + " not used : " + builtinDbProblem() + "\n";
    if (engine.book) {
        report += "Opening Book : " + std::to_string(engine.book->positionCount) + " positions";
        if (engine.bookSetting != 0 && !engine.bookFile.empty()) {
            std::error_code error;
            const std::filesystem::path shown = std::filesystem::absolute(engine.bookFile, error);
            report += " from " + (error ? engine.bookFile : shown.lexically_normal().string());
        }
        report += "\n";
    }
    else
        report += "Opening Book : not loaded.\n";
    report += "Neural Nets : " + std::to_string(engine.nets.loadedCount());
    if (!engine.nets.netsSource.empty()) report += " (" + engine.nets.netsSource + ")";
    report += "\n";
    // The window still starts without its nets; the tools and the library
    // refuse with this line.
    if (engine.nets.loadedCount() < engine.nets.size()) report += netsNotLoadedMessage(engine.nets) + "\n";
    report += "Search threads : " + std::to_string(engine.threadCount.load()) + "\n";
    report += searchParamsReportLine(engine.params);
    // If the parameters were read through the bare-name fallback, userFiles.searchParams is empty
    // and userFileLine adds nothing.
    if (engine.params.loaded) report += userFileLine(SearchParamsFileName, userFiles.searchParams);
    // The container is named when the open tables came from a file and the setting still equals
    // the user's container; one configured otherwise gets no line.
    if (db.loaded && db.kind == DbKind::Builtin && !db.fromResource && engine.dbSettings.containerFile == userFiles.container)
        report += userFileLine(DbOverrideFile, userFiles.container);
    if (db.loaded && db.kind == DbKind::Trice && engine.dbSettings.dbPath == userFiles.triceFolder)
        report += userFileLine("db_dtw", userFiles.triceFolder);
    return report;
}

}  // namespace corvane
