/*
 * Turns a game and the window's state beside it into PDN text and back, and does the writing and
 * removing on a worker thread. On the way out the state becomes extra tags on a copy of the
 * document; on the way in the text is parsed as an ordinary game and those tags are taken out
 * again, a bad ply or set-up position giving a Damaged result with its reason. The writer holds a
 * single slot of work, guarded by lock_, which write() and remove() overwrite and run() empties.
 * Call flush() before takeFailure() when the answer must cover the latest request.
 */
#include "ui/kept_game.h"

#include "base/file.h"
#include "pdn/pdn_read.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

namespace corvane {
namespace {

// The window's tags in a kept game.
constexpr const char* PlyTag = "CorvanePly";
constexpr const char* LeftTag = "CorvaneLeft";
constexpr const char* SourceTag = "CorvaneFile";
constexpr const char* TargetTag = "CorvaneSaveTo";
constexpr const char* UnsavedTag = "CorvaneUnsaved";
constexpr const char* SetupTag = "CorvaneSetUp";

// A kept game is one game's text; anything much larger is not one.
constexpr std::size_t KeptGameLimit = 16u << 20;

// Takes a tag out of the document, returning its value ("" when absent).
std::string takeTag(GameDocument& document, std::string_view name, bool* present = nullptr) {
    const auto found = std::find_if(document.tags.begin(), document.tags.end(),
                                    [&](const GameTag& t) { return t.name == name; });
    // A tag that is empty and one that is missing both return "", so callers that must tell them
    // apart pass this flag.
    if (present) *present = found != document.tags.end();
    if (found == document.tags.end()) return "";
    std::string value = std::move(found->value);
    document.tags.erase(found);
    return value;
}

// A position being set up may hold what no FEN reader takes (13 men of a
// colour, no piece at all): kept as the side to move and its three square
// sets in hexadecimal, "B 00000fff fff00000 00000000".
std::string setupText(const Position& p) {
    char text[40];
    // The fixed width matters, as readSetupText cuts the text by position: one letter and three
    // times a space with eight digits make 28 characters, which fit in the buffer with the
    // terminator.
    std::snprintf(text, sizeof text, "%c %08x %08x %08x", p.sideToMove == Black ? 'B' : 'W', unsigned(p.black),
                  unsigned(p.white), unsigned(p.kings));
    return text;
}

bool readSetupText(const std::string& text, Position& p) {
    if (text.size() != 28 || (text[0] != 'B' && text[0] != 'W')) return false;
    u32 sets[3];
    for (std::size_t i = 0; i < 3; ++i) {
        // The words start at 2, 11 and 20, each after a space at 1, 10 and 19. Checking the digits
        // first keeps out what strtoul would accept by itself, such as a sign, leading blanks or
        // "0x"; capitals are refused too, since %08x writes lowercase.
        const std::string word = text.substr(2 + 9 * i, 8);
        if (text[1 + 9 * i] != ' ' || word.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
        sets[i] = u32(std::strtoul(word.c_str(), nullptr, 16));
    }
    // No square may be both black and white, and a king must stand on an occupied square. With
    // black 00000fff and white fff00000, kings 00001000 is refused because that bit is in neither
    // set.
    if ((sets[0] & sets[1]) || (sets[2] & ~(sets[0] | sets[1]))) return false;
    // The caller's position is first touched here, after the last check, so a false return leaves
    // it as it was.
    p = Position{};
    p.black = sets[0];
    p.white = sets[1];
    p.kings = sets[2];
    p.sideToMove = text[0] == 'B' ? Black : White;
    refreshPosition(p);
    return true;
}

KeptGame damaged(std::string why) {
    KeptGame kept;
    kept.status = KeptGame::Damaged;
    kept.why = std::move(why);
    return kept;
}

}  // namespace

std::string keptGameText(const GameDocument& document, const GameRecord& record, const KeptGameState& state,
                         std::string_view title) {
    // The tags go into a copy, so the window's own document doesn't pick them up.
    GameDocument kept = document;
    setTagValue(kept, PlyTag, std::to_string(state.ply));
    setTagValue(kept, LeftTag, state.leftAt);
    setTagValue(kept, SourceTag, state.sourceFile);
    setTagValue(kept, TargetTag, state.saveTarget);
    setTagValue(kept, UnsavedTag, state.unsaved ? "1" : "0");
    // Written only in setup mode: the reader takes the tag's mere presence as the sign that a
    // position was being set up.
    if (state.setup) setTagValue(kept, SetupTag, setupText(*state.setup));
    return writeGameText(kept, record, title);
}

KeptGame readKeptGameText(std::string_view text, std::string_view title) {
    auto record = std::make_unique<GameRecord>();
    const PdnFault fault = readPdnGame(*record, text);
    if (fault != PdnFault::None) return damaged(std::string("it ") + pdnFaultClause(fault));
    KeptGame kept;
    kept.document = readGameDocument(text, *record);
    bool marked = false;
    // The ply tag doubles as the mark of a kept game: a valid PDN file without it is reported as
    // damaged.
    const std::string ply = takeTag(kept.document, PlyTag, &marked);
    if (!marked) return damaged("it is not a game the window kept");
    char* end = nullptr;
    const long plyValue = std::strtol(ply.c_str(), &end, 10);
    // An empty value needs its own test because strtol then leaves end at the terminator, as after
    // a good number. "12x" stops at the x and is refused.
    if (ply.empty() || *end != '\0' || plyValue < 0 || plyValue > MaxGameMoves)
        return damaged("its ply \"" + ply + "\" is not a number of moves");
    // A ply past the end of the moves is lowered, not refused: 50 in a game with a record length
    // of 42 becomes 42.
    kept.state.ply = std::min(int(plyValue), recordLength(*record));
    kept.state.leftAt = takeTag(kept.document, LeftTag);
    kept.state.sourceFile = takeTag(kept.document, SourceTag);
    kept.state.saveTarget = takeTag(kept.document, TargetTag);
    kept.state.unsaved = takeTag(kept.document, UnsavedTag) == "1";
    if (tagValue(kept.document, "Event") == std::string(title) + " game") setTagValue(kept.document, "Event", "");
    bool settingUp = false;
    const std::string setup = takeTag(kept.document, SetupTag, &settingUp);
    if (settingUp) {
        Position position;
        if (!readSetupText(setup, position)) return damaged("its position being set up (" + setup + ") can't be read");
        kept.state.setup = position;
    }
    record->ply = kept.state.ply;
    kept.record = std::move(record);
    kept.status = KeptGame::Read;
    return kept;
}

KeptGame readKeptGame(const std::string& path, std::string_view title) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Tested before the error code, since status() may set that as well when the path doesn't
    // exist; the other order would report a first start as damage.
    if (status.type() == std::filesystem::file_type::not_found) return KeptGame{};
    if (error) return damaged(error.message());
    const WholeFile<std::string> file = readRegularFile(path, KeptGameLimit);
    switch (file.status) {
    case ReadStatus::Read: break;
    case ReadStatus::NotRegular: return damaged("it is not a regular file");
    case ReadStatus::TooLarge: return damaged("it is too large to be a game");
    case ReadStatus::CannotOpen: return damaged("it can't be opened");
    case ReadStatus::Failed: return damaged("it can't be read");
    }
    return readKeptGameText(file.bytes, title);
}

std::string moveKeptGameAside(const std::string& path, const std::string& stamp, std::string* why) {
    namespace fs = std::filesystem;
    std::string name = stamp;
    std::replace(name.begin(), name.end(), ' ', '-');
    // "2027-01-04 14:02" becomes "2027-01-04-1402"; Windows doesn't allow a colon in a file name.
    std::erase(name, ':');
    const fs::path folder = fs::path(path).parent_path();
    for (int n = 1; n <= 1000; ++n) {
        std::string file = "current-damaged-";
        file.append(name);
        if (n > 1) file.append("-").append(std::to_string(n));
        file.append(".pdn");
        const fs::path candidate = folder / file;
        std::error_code error;
        // symlink_status doesn't follow links, so even a link to nothing counts as a taken name.
        // The test is needed because rename replaces an existing file on POSIX systems.
        if (fs::exists(fs::symlink_status(candidate, error))) continue;
        fs::rename(path, candidate, error);
        if (!error) return candidate.string();
        // Only a taken name leads on to the next number; a failed rename ends the search at once.
        if (why) *why = error.message();
        return "";
    }
    if (why) *why = "every name for it is taken";
    return "";
}

std::string localMinuteText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // The two platforms' functions take their arguments in opposite order.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// A request still waiting is carried out before the thread ends, because run() looks at pending_
// before it returns; destruction can therefore block on the disk. With no request ever made there
// is no thread to join.
KeptGameWriter::~KeptGameWriter() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void KeptGameWriter::write(const std::string& path, std::string text) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        path_ = path;
        text_ = std::move(text);
        pending_ = true;
        // Cancels a removal that is still waiting, so the newer text gets written.
        removal_ = false;
        // The thread starts with the first write, not with the window.
        if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

// Takes the same slot as write(), so text not yet picked up is dropped, while a write already
// under way finishes before the file is removed.
void KeptGameWriter::remove(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        path_ = path;
        text_.clear();
        pending_ = true;
        removal_ = true;
        if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

void KeptGameWriter::flush() {
    std::unique_lock<std::mutex> lock(lock_);
    // Both flags are needed: pending_ is cleared when the worker picks up a request, and busy_
    // stays set until the disk work is over.
    done_.wait(lock, [this] { return !pending_ && !busy_; });
}

std::string KeptGameWriter::takeFailure() {
    std::lock_guard<std::mutex> lock(lock_);
    return std::exchange(failure_, std::string());
}

void KeptGameWriter::run() {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stop_; });
        if (!pending_) return;  // stopping with nothing left to write
        const std::string path = path_, text = std::move(text_);
        const bool removal = removal_;
        // Both flags change under one hold of the lock, so flush() can't see the request as
        // finished between them.
        pending_ = false;
        busy_ = true;
        // The disk work runs unlocked on local copies, so write() and remove() needn't wait for it
        // and may fill the slot again meanwhile; the loop then finds pending_ set.
        lock.unlock();
        std::string why;
        std::error_code error;
        bool ok = true;
        if (removal) {
            std::filesystem::remove(path, error);
            if (error) ok = false, why = error.message();
        } else {
            const std::filesystem::path folder = std::filesystem::path(path).parent_path();
            if (!folder.empty()) std::filesystem::create_directories(folder, error);
            if (error) ok = false, why = error.message();
            else ok = writeWholeFile(path, text, &why);
        }
        lock.lock();
        busy_ = false;
        // A later failure replaces one not yet taken, but a later success doesn't clear it.
        if (!ok) failure_ = "Couldn't keep the current game in " + path + " (" + why + ").";
        done_.notify_all();
    }
}

}  // namespace corvane
