// Scanning the database container and loading the built-in tables from it:
// the program's own container, an override file, and broken containers.
#include "egdb/builtin_db.h"
#include "egdb/builtin_index.h"
#include "egdb/codec.h"
#include "egdb/container.h"
#include "resources/resources.h"
#include "test_util.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <sys/stat.h>

using namespace corvane;
using corvane::testing::TempFolder;
using corvane::test::positionFromFen;
using corvane::testing::writeFile;

namespace {

using Bytes = std::vector<u8>;

Bytes embedded() {
    const std::span<const u8> r = findResource("BUILTIN_DATABASE");
    return Bytes(r.begin(), r.end());
}

// A small table image and its compressed entry.
const Bytes& smallTable() {
    static const Bytes table = [] {
        Bytes t(2048);
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<u8>((i / 37) % 5 == 0 ? i * 7 : 0);
        return t;
    }();
    return table;
}
const Bytes& smallEntry() {
    static const Bytes data = encodeDbEntry(smallTable());
    return data;
}

Bytes entry(const char* name, const Bytes& data, u8 kind = 1) {
    Bytes c;
    appendDbEntry(c, name, data);
    c[0] = kind;
    return c;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int extract(const Bytes& c, const char* name, Bytes& out) {
    return extractDbEntry(c.data(), c.size(), name, out);
}

}  // namespace

TEST(DbContainer, WriterLayout) {
    const Bytes c = entry("2pc.cdb", Bytes{9, 8, 7});
    const Bytes expected{1, 0, 8, 0, 3, 0, 0, 0, '2', 'p', 'c', '.', 'c', 'd', 'b', 0, 9, 8, 7};
    EXPECT_EQ(c, expected);
}

TEST(DbContainer, FindsEntriesByNameIgnoringCase) {
    const Bytes c = entry("other", smallEntry()) + entry("2pc.cdb", smallEntry());
    Bytes out(2048);
    EXPECT_EQ(extract(c, "2pc.cdb", out), 1);
    EXPECT_EQ(out, smallTable());
    std::fill(out.begin(), out.end(), 0);
    EXPECT_EQ(extract(c, "2PC.CDB", out), 1);
    EXPECT_EQ(out, smallTable());
    EXPECT_EQ(extract(c, "3pc.cdb", out), 0);
}

TEST(DbContainer, FirstHeaderChecks) {
    Bytes out(2048);
    const Bytes good = entry("2pc.cdb", smallEntry());
    EXPECT_EQ(extract(Bytes(good.begin(), good.begin() + 7), "2pc.cdb", out), -1);  // shorter than a header
    EXPECT_EQ(extractDbEntry(nullptr, 0, "2pc.cdb", out), -1);
    // The kind byte is unsigned: 0x80 and above are above 4 too.
    for (u8 kind : {0, 5, 127, 0x80, 0xff})
        EXPECT_EQ(extract(entry("2pc.cdb", smallEntry(), kind), "2pc.cdb", out), -1) << int(kind);
    for (u8 kind : {1, 4}) EXPECT_EQ(extract(entry("2pc.cdb", smallEntry(), kind), "2pc.cdb", out), 1) << int(kind);

    Bytes longName = good;
    longName[2] = 0x01;  // 513
    longName[3] = 0x02;
    EXPECT_EQ(extract(longName, "2pc.cdb", out), -1);
    auto withLength = [&](u32 length) {
        Bytes c = good;
        std::memcpy(c.data() + 4, &length, 4);
        return c;
    };
    EXPECT_EQ(extract(withLength(1'200'002), "2pc.cdb", out), -1);
    EXPECT_EQ(extract(withLength(0xffffffffu), "2pc.cdb", out), -1);  // negative
}

TEST(DbContainer, LaterEntriesAndTheirLimits) {
    Bytes out(2048);
    // Only the first kind byte is checked.
    EXPECT_EQ(extract(entry("a", Bytes{1}) + entry("2pc.cdb", smallEntry(), 0), "2pc.cdb", out), 1);
    // An empty entry with the wanted name is skipped.
    EXPECT_EQ(extract(entry("2pc.cdb", Bytes{}) + entry("2pc.cdb", smallEntry()), "2pc.cdb", out), 1);
    EXPECT_EQ(out, smallTable());
    // A next header with an oversized name or data length ends the scan.
    Bytes second = entry("2pc.cdb", smallEntry());
    second[2] = 0x01;
    second[3] = 0x02;
    EXPECT_EQ(extract(entry("a", Bytes{1}) + second, "2pc.cdb", out), 0);
    second = entry("2pc.cdb", smallEntry());
    second[7] = 0x80;
    EXPECT_EQ(extract(entry("a", Bytes{1}) + second, "2pc.cdb", out), 0);
    // An entry whose data runs past the end.
    Bytes cut = entry("a", Bytes(50, 1)) + entry("2pc.cdb", smallEntry());
    cut.resize(30);
    EXPECT_EQ(extract(cut, "2pc.cdb", out), 0);
}

TEST(DbContainer, UndecodableEntriesFailCleanly) {
    // A table image larger than the destination.
    Bytes out(2047, 0x55);
    EXPECT_EQ(extract(entry("2pc.cdb", smallEntry()), "2pc.cdb", out), 0);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](u8 b) { return b == 0x55; }));
    // The wanted entry cut short: decodes to nothing sensible.
    Bytes c = embedded();
    c.resize(c.size() - 1000);
    Bytes table4(WldTable4Bytes);
    EXPECT_EQ(extract(c, "4pc.cdb", table4), 0);
    // Junk after a valid first header, and junk data under a wanted name.
    std::mt19937 rng(3);
    DbDecodeBuffers buffers;
    for (int round = 0; round < 40; ++round) {
        Bytes junk(static_cast<std::size_t>(rng() % 3000));
        for (u8& b : junk) b = static_cast<u8>(rng());
        Bytes data(static_cast<std::size_t>(1 + rng() % 500));
        for (u8& b : data) b = static_cast<u8>(rng());
        const Bytes c1 = entry("x", Bytes{1, 2}) + junk;
        const int r1 = extractDbEntry(c1.data(), c1.size(), "2pc.cdb", out, &buffers);
        EXPECT_TRUE(r1 == 0 || r1 == 1);
        const Bytes c2 = entry("2pc.cdb", data);
        const int r2 = extractDbEntry(c2.data(), c2.size(), "2pc.cdb", out, &buffers);
        EXPECT_TRUE(r2 == 0 || r2 == 1);
    }
}

TEST(BuiltinLoader, ProgramContainer) {
    TempFolder dir;
    EndgameDbState state;
    loadBuiltinDb(state, dir.file("database.cvd").c_str());  // no such file
    EXPECT_TRUE(state.loaded);
    EXPECT_TRUE(state.fromResource);
    EXPECT_EQ(state.kind, DbKind::Builtin);
    EXPECT_EQ(state.maxPieces, 4);
    EXPECT_EQ(state.maxWhitePieces, 2);
    EXPECT_EQ(state.maxBlackPieces, 2);
    EXPECT_EQ(probeBuiltinDb(state.builtin.get(), positionFromFen("W:WK1:BK6.")), DbWhiteWins);
    EXPECT_EQ(probeBuiltinDb(state.builtin.get(), positionFromFen("W:WK1,K2:BK31,K32.")), DbDraw);

    // A folder or a pipe of that name is no container either (a pipe is not
    // opened: with no writer, opening it would wait for ever).
    std::filesystem::create_directory(dir.file("folder.cvd"));
    ASSERT_EQ(::mkfifo(dir.file("pipe.cvd").c_str(), 0600), 0);
    for (const char* name : {"folder.cvd", "pipe.cvd"}) {
        EndgameDbState other;
        loadBuiltinDb(other, dir.file(name).c_str());
        EXPECT_TRUE(other.loaded) << name;
        EXPECT_TRUE(other.fromResource) << name;
    }
}

TEST(BuiltinLoader, OverrideFile) {
    TempFolder dir;
    const std::string file = dir.file("database.cvd");
    EndgameDbState state;

    writeFile(file, {});  // empty: the program's own container
    loadBuiltinDb(state, file.c_str());
    EXPECT_TRUE(state.loaded);
    EXPECT_TRUE(state.fromResource);

    writeFile(file, embedded());  // a good file
    loadBuiltinDb(state, file.c_str());
    EXPECT_TRUE(state.loaded);
    EXPECT_FALSE(state.fromResource);
    EXPECT_EQ(probeBuiltinDb(state.builtin.get(), positionFromFen("B:WK1,K2:BK32.")), DbWhiteWins);

    // A file that does not load completely is not used: the program's own
    // tables are loaded instead, as for a missing file.
    auto expectProgramTables = [&](const char* what) {
        loadBuiltinDb(state, file.c_str());
        EXPECT_TRUE(state.loaded) << what;
        EXPECT_TRUE(state.fromResource) << what;
        EXPECT_EQ(probeBuiltinDb(state.builtin.get(), positionFromFen("W:WK1:BK6.")), DbWhiteWins) << what;
        EXPECT_EQ(probeBuiltinDb(state.builtin.get(), positionFromFen("B:WK1,K2:BK32.")), DbWhiteWins) << what;
    };
    Bytes rejected = embedded();  // first kind byte 0
    rejected[0] = 0;
    writeFile(file, rejected);
    expectProgramTables("first kind byte 0");

    // Without the 4-piece entry.
    Bytes partial = embedded();
    std::size_t twoEntries = 0;
    for (int k = 0; k < 2; ++k) {
        u16 nameLength;
        u32 dataLength;
        std::memcpy(&nameLength, partial.data() + twoEntries + 2, 2);
        std::memcpy(&dataLength, partial.data() + twoEntries + 4, 4);
        twoEntries += 8 + nameLength + dataLength;
    }
    partial.resize(twoEntries);
    writeFile(file, partial);
    expectProgramTables("no 4-piece entry");

    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        Bytes junk(1 + rng() % 5000);
        for (u8& b : junk) b = static_cast<u8>(rng());
        if (round % 2) junk[0] = 1;
        writeFile(file, junk);
        expectProgramTables("junk");
    }
}

// Entries that decode but are shorter than their tables: the 93-byte
// container of three one-byte images would otherwise leave every table
// reading "draw".
TEST(BuiltinLoader, ShortImagesAreRefused) {
    const Bytes one = encodeDbEntry(Bytes{0});
    const Bytes shortImages = entry("2pc.cdb", one) + entry("3pc.cdb", one) + entry("4pc.cdb", one);
    EXPECT_EQ(shortImages.size(), 93u);
    EndgameDbState state;
    loadBuiltinDbFromContainer(state, shortImages, false);
    EXPECT_FALSE(state.loaded);

    TempFolder dir;
    const std::string file = dir.file("database.cvd");
    writeFile(file, shortImages);
    loadBuiltinDb(state, file.c_str());
    EXPECT_TRUE(state.loaded);
    EXPECT_TRUE(state.fromResource);
    EXPECT_EQ(probeBuiltinDb(state.builtin.get(), positionFromFen("W:WK1,K2:BK32.")), DbWhiteWins);

    // An image one byte short of the 2-piece table, and an empty one.
    Bytes out(2048);
    std::size_t imageBytes = 99;
    const Bytes almost = entry("2pc.cdb", encodeDbEntry(Bytes(smallTable().begin(), smallTable().end() - 1)));
    EXPECT_EQ(extractDbEntry(almost.data(), almost.size(), "2pc.cdb", out, nullptr, &imageBytes), 1);
    EXPECT_EQ(imageBytes, 2047u);
    loadBuiltinDbFromContainer(state, almost + entry("3pc.cdb", one) + entry("4pc.cdb", one), false);
    EXPECT_FALSE(state.loaded);
    const Bytes empty = entry("2pc.cdb", encodeDbEntry(Bytes{}));
    EXPECT_EQ(extractDbEntry(empty.data(), empty.size(), "2pc.cdb", out, nullptr, &imageBytes), 1);
    EXPECT_EQ(imageBytes, 0u);
}

// A database.cvd that is a folder or a huge (sparse) file is not read: the
// program's own tables are loaded, nothing is thrown.
TEST(BuiltinLoader, FolderOrHugeFileIsNotRead) {
    TempFolder dir;
    const std::string file = dir.file("database.cvd");
    EndgameDbState state;
    std::filesystem::create_directory(file);
    loadBuiltinDb(state, file.c_str());
    EXPECT_TRUE(state.loaded);
    EXPECT_TRUE(state.fromResource);
    EXPECT_EQ(builtinDbProblem(), "it is a folder");
    std::filesystem::remove(file);

    for (std::uintmax_t size : {std::uintmax_t{1} << 40, std::uintmax_t{DbMaxContainerBytes} + 1}) {
        writeFile(file, embedded());
        std::filesystem::resize_file(file, size);  // the real container, then zeros
        loadBuiltinDb(state, file.c_str());
        EXPECT_TRUE(state.loaded) << size;
        EXPECT_TRUE(state.fromResource) << size;
        EXPECT_EQ(builtinDbProblem(), "it is larger than " + std::to_string(DbMaxContainerBytes) + " bytes") << size;
    }
    // At the limit the file is read, and its container is used.
    std::filesystem::resize_file(file, DbMaxContainerBytes);
    loadBuiltinDb(state, file.c_str());
    EXPECT_TRUE(state.loaded);
    EXPECT_FALSE(state.fromResource);
    EXPECT_EQ(builtinDbProblem(), "");
    // No such file: nothing to say.
    std::filesystem::remove(file);
    loadBuiltinDb(state, file.c_str());
    EXPECT_TRUE(state.fromResource);
    EXPECT_EQ(builtinDbProblem(), "");
}

TEST(BuiltinLoader, NoContainerAtAll) {
    EndgameDbState state;
    loadBuiltinDbFromContainer(state, {}, true);
    EXPECT_FALSE(state.loaded);
    EXPECT_TRUE(state.fromResource);
    EXPECT_EQ(state.kind, DbKind::Builtin);
}
