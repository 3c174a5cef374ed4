/*
 * Checks how search parameters are filled from a text file, reported, and turned into the lmrTable
 * of reductions. Most file tests pass their text through a temporary file into a record that
 * starts at the defaults. They then compare the stored values, the summary of accepted keys, the
 * ignored lines and the printed report. The table tests skip the file: they set a divisor and call
 * buildLmrTable themselves, which has to come after each change of divisor. The remaining tests
 * cover what may stand in the file's place, separate records for separate engines, and number
 * formats under another locale.
 */
#include "search/engine.h"
#include "search/params.h"
#include "tests/support/german_locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;

namespace {

// Writes text to a fresh file under the temporary folder and removes it at
// the end of the test.
class ParamFile {
public:
    // The process id keeps test programs running at the same time apart, and the counter keeps
    // several files of one process apart.
    explicit ParamFile(const std::string& text) {
        static int counter = 0;
        path_ = ::testing::TempDir() + "corvane_params_" + std::to_string(::getpid()) + "_" +
                std::to_string(counter++) + ".txt";
        // The bytes must arrive unchanged, since tests write carriage returns, a NUL and a byte
        // order mark. The unnamed stream is destroyed at the end of this statement, so the text is
        // flushed and the file closed before anyone reads it.
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~ParamFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Reads text over the defaults and returns the record; the file is gone by the time the caller
// looks at it. The check is an EXPECT because gtest's ASSERT macros only work in functions
// returning void.
SearchParams readText(const std::string& text) {
    SearchParams params = defaultSearchParams();
    ParamFile file(text);
    EXPECT_TRUE(readSearchParams(params, file.path()));
    return params;
}

// Compares the eight settings only. The table, loaded, summary and ignored are left out, so a
// record that read a useless file still equals untouched defaults. Exact comparison of
// iterationTime is right here, as both sides hold the same stored float.
bool sameValues(const SearchParams& a, const SearchParams& b) {
    return a.pruneMargin == b.pruneMargin && a.pruneVerifyReduction == b.pruneVerifyReduction &&
           a.lmrMoveCount == b.lmrMoveCount && a.lmrDivisor == b.lmrDivisor &&
           a.lmpDepth == b.lmpDepth && a.lmpBase == b.lmpBase &&
           a.iterationTime == b.iterationTime && a.threads == b.threads;
}

}  // namespace

TEST(SearchParamsDefaults, ValuesAndTableOfANewEngine) {
    const auto engine = std::make_unique<Engine>();
    const SearchParams& p = engine->params;
    EXPECT_EQ(p.pruneMargin, 28);
    EXPECT_EQ(p.pruneVerifyReduction, 5);
    EXPECT_EQ(p.lmrMoveCount, 2);
    EXPECT_EQ(p.lmrDivisor, 150);
    EXPECT_EQ(p.lmpDepth, 3);
    EXPECT_EQ(p.lmpBase, 5);
    EXPECT_FLOAT_EQ(p.iterationTime, 0.7f);
    EXPECT_EQ(p.threads, 0);
    EXPECT_FALSE(p.loaded);
    EXPECT_EQ(p.summary, "");
    // An empty report means no file was read. A file that was read but set nothing reports
    // "defaults" instead.
    EXPECT_EQ(searchParamsReportLine(p), "");
    // The engine's table is built before any file is read.
    EXPECT_EQ(p.lmrTable[128][128], 16);
    EXPECT_EQ(p.lmrTable[10][10], 4);
}

// The expected values follow 1 + trunc(100 * ln(depth) * ln(move) / divisor). For [128][128], ln
// 128 squared is about 23.54: divisor 150 gives 1 + trunc(15.69) = 16, and divisor 100 gives 1 +
// 23 = 24.
TEST(ReductionTable, ValuesAtSomePoints) {
    struct Case {
        int divisor, depth, move, value;
    };
    const Case cases[] = {
        {150, 128, 128, 16}, {150, 10, 10, 4}, {150, 64, 20, 9}, {150, 2, 2, 1},
        {150, 3, 5, 2},      {150, 128, 2, 3}, {150, 20, 3, 3},  {100, 128, 128, 24},
        {100, 64, 20, 13},   {100, 10, 10, 6}, {100, 20, 3, 4},
    };
    // One record serves all cases, so each build must also overwrite the table left by the case
    // before.
    SearchParams params;
    for (const Case& c : cases) {
        params.lmrDivisor = c.divisor;
        buildLmrTable(params);
        EXPECT_EQ(params.lmrTable[c.depth][c.move], c.value)
            << c.divisor << " [" << c.depth << "][" << c.move << "]";
    }
}

// The logarithm of 1 is 0, so index 1 gives 1 + 0. The logarithm of 0 is not finite, so index 0
// needs a value that does not come from the formula.
TEST(ReductionTable, RowsAndColumnsZeroAndOneAreOne) {
    SearchParams params;
    buildLmrTable(params);
    for (int i = 0; i < LmrTableSize; ++i)
        for (int edge : {0, 1}) {
            EXPECT_EQ(params.lmrTable[edge][i], 1);
            EXPECT_EQ(params.lmrTable[i][edge], 1);
        }
}

TEST(ReductionTable, NonPositiveDivisorGivesOnesAndTinyDivisorSaturates) {
    SearchParams params;
    for (int divisor : {0, -150}) {
        params.lmrDivisor = divisor;
        buildLmrTable(params);
        // ASSERT stops at the first wrong cell; EXPECT could print a failure for every cell of the
        // table.
        for (int i = 0; i < LmrTableSize; ++i)
            for (int k = 0; k < LmrTableSize; ++k) ASSERT_EQ(params.lmrTable[i][k], 1);
    }
    // Divisor 1 asks for 1 + 2354 at [128][128]: a byte holds 255 at most,
    // and a row never decreases (no wrap-around).
    params.lmrDivisor = 1;
    buildLmrTable(params);
    EXPECT_EQ(params.lmrTable[128][128], 255);
    EXPECT_EQ(params.lmrTable[2][2], 49);  // 1 + trunc(100 ln2 ln2)
    // Starts at column 1 because each cell is compared with its left neighbour. A value that
    // wrapped in its byte would show up as a drop, for example 256 stored as 0.
    for (int i = 0; i < LmrTableSize; ++i)
        for (int k = 1; k < LmrTableSize; ++k)
            ASSERT_GE(params.lmrTable[i][k], params.lmrTable[i][k - 1]) << i << "," << k;
}

TEST(SearchParamsFile, MissingFileChangesNothing) {
    SearchParams params = defaultSearchParams();
    // A divisor other than the default, with its table built, makes an unwanted reset visible:
    // [128][128] is 31 for 77, but 16 for the default 150.
    params.lmrDivisor = 77;
    buildLmrTable(params);
    const SearchParams before = params;
    // The folder does not exist, so there is nothing to open. This is the case that returns false
    // and leaves loaded unset.
    EXPECT_FALSE(readSearchParams(params, ::testing::TempDir() + "no_such_folder/search_params.txt"));
    EXPECT_TRUE(sameValues(params, before));
    EXPECT_FALSE(params.loaded);
    EXPECT_EQ(params.summary, "");
    EXPECT_EQ(params.lmrTable[128][128], before.lmrTable[128][128]);
    EXPECT_EQ(searchParamsReportLine(params), "");
}

// Nobody calls buildLmrTable after the read, so the reader itself must rebuild the table: 24 at
// [128][128] instead of 16. The text after # does not reach the summary.
TEST(SearchParamsFile, DivisorLineWithCommentRebuildsTheTable) {
    const SearchParams p = readText("lmrDivisor 100 # wider reductions\n");
    EXPECT_EQ(p.lmrDivisor, 100);
    EXPECT_EQ(p.lmrTable[128][128], 24);
    EXPECT_TRUE(p.loaded);
    EXPECT_EQ(p.summary, "lmrDivisor 100");
    EXPECT_EQ(searchParamsReportLine(p), "Search params : lmrDivisor 100\n");
}

// The report shows the values as stored: an integer key's fraction is cut.
TEST(SearchParamsFile, ValuesAreTruncatedTowardsZero) {
    const SearchParams p = readText("threads 2.9\npruneMargin -3.5\niterationTime 0.55\nlmrDivisor 1e2\n");
    EXPECT_EQ(p.threads, 2);
    // A negative value tells truncation from rounding down: -3.5 becomes -3, where rounding down
    // would give -4.
    EXPECT_EQ(p.pruneMargin, -3);
    EXPECT_FLOAT_EQ(p.iterationTime, 0.55f);
    EXPECT_EQ(p.lmrDivisor, 100);
    // The summary lists the keys in the order of the file, not in the order of the record's
    // fields.
    EXPECT_EQ(p.summary, "threads 2, pruneMargin -3, iterationTime 0.55, lmrDivisor 100");
    EXPECT_EQ(p.ignored, "");
    const SearchParams q = readText("pruneMargin 10.9\n");
    EXPECT_EQ(q.pruneMargin, 10);
    EXPECT_EQ(searchParamsReportLine(q), "Search params : pruneMargin 10\n");
}

// Each value differs from its default, so a key that was silently skipped would fail its own
// check.
TEST(SearchParamsFile, EveryKeyIsRecognised) {
    const SearchParams p = readText(
        "pruneMargin 31\npruneVerifyReduction 4\nlmrMoveCount 3\nlmrDivisor 120\n"
        "lmpDepth 0\nlmpBase 7\niterationTime 0.5\nthreads 8\n");
    EXPECT_EQ(p.pruneMargin, 31);
    EXPECT_EQ(p.pruneVerifyReduction, 4);
    EXPECT_EQ(p.lmrMoveCount, 3);
    EXPECT_EQ(p.lmrDivisor, 120);
    EXPECT_EQ(p.lmpDepth, 0);
    EXPECT_EQ(p.lmpBase, 7);
    EXPECT_FLOAT_EQ(p.iterationTime, 0.5f);
    EXPECT_EQ(p.threads, 8);
    EXPECT_EQ(p.summary,
              "pruneMargin 31, pruneVerifyReduction 4, lmrMoveCount 3, lmrDivisor 120, "
              "lmpDepth 0, lmpBase 7, iterationTime 0.5, threads 8");
}

TEST(SearchParamsFile, NothingRecognisedReportsDefaults) {
    const SearchParams p = readText("# only a comment\n\nunknownKey 5\nPruneMargin 3\n");
    EXPECT_TRUE(sameValues(p, defaultSearchParams()));
    EXPECT_TRUE(p.loaded);
    EXPECT_EQ(searchParamsReportLine(p),
              "Search params : defaults\n"
              "Search params : line 3: unknown key unknownKey, ignored\n"
              "Search params : line 4: unknown key PruneMargin, ignored\n");
    EXPECT_EQ(searchParamsReportLine(readText("")), "Search params : defaults\n");
}

// Every line that is not used is named by its number in the report and
// changes nothing; the lines around it are read.
TEST(SearchParamsFile, LinesThatAreNotUsedAreReported) {
    const std::string longName(70, 'x');
    struct Case {
        std::string line;
        std::string note;  // after "Search params : line 2: "; empty: the line is silent
    };
    // Names and numbers must match whole: hexadecimal, nan, a decimal comma and trailing letters
    // are all refused. In the notes outer blanks are trimmed, a tab shows as a blank, a NUL as a
    // question mark, and long text is cut: the line of 64 characters shows its first 40 and "...".
    // The NUL case passes its length of 16 because a string built from a plain literal would end
    // at the NUL.
    const Case cases[] = {
        {"pruneMargn 40", "unknown key pruneMargn, ignored"},
        {"pruneMargin=40", "\"pruneMargin=40\" is not a name and a number, ignored"},
        {"pruneMargin = 40", "\"pruneMargin = 40\" is not a name and a number, ignored"},
        {"pruneMargin", "\"pruneMargin\" is not a name and a number, ignored"},
        {"\t lmpDepth\t 4 trailing words ", "\"lmpDepth  4 trailing words\" is not a name and a number, ignored"},
        {"lmpBase # 9", "\"lmpBase\" is not a name and a number, ignored"},
        {"pruneMargin abc", "pruneMargin abc is not a number, ignored"},
        {"pruneMargin 0x10", "pruneMargin 0x10 is not a number, ignored"},
        {"iterationTime 0x1p-1", "iterationTime 0x1p-1 is not a number, ignored"},
        {"pruneMargin 10abc", "pruneMargin 10abc is not a number, ignored"},
        {"iterationTime 0,5", "iterationTime 0,5 is not a number, ignored"},
        {"threads nan", "threads nan is not a number, ignored"},
        {"pruneMargin" + longName + " 9", "unknown key pruneMarginxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..., ignored"},
        {std::string(63, 'a') + "1", "\"" + std::string(40, 'a') + "...\" is not a name and a number, ignored"},
        {"\xEF\xBB\xBFpruneMargin 40", "unknown key \xEF\xBB\xBFpruneMargin, ignored"},  // a mark inside the file
        {std::string("pruneMargin\0x 40", 16), "unknown key pruneMargin?x, ignored"},  // a NUL inside the name
        {"# pruneMargin 9", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        const SearchParams p = readText("threads 3\n" + c.line + "\r\nlmpBase 7\n");
        SearchParams expected = defaultSearchParams();
        expected.threads = 3;
        expected.lmpBase = 7;
        EXPECT_TRUE(sameValues(p, expected)) << c.line;
        EXPECT_EQ(p.summary, "threads 3, lmpBase 7") << c.line;
        EXPECT_EQ(p.ignored, c.note.empty() ? "" : "Search params : line 2: " + c.note + "\n") << c.line;
    }
    // A carriage return is a blank, and the last of repeated keys wins.
    const SearchParams p = readText("lmrMoveCount 5\r\nlmrMoveCount 6\n");
    EXPECT_EQ(p.lmrMoveCount, 6);
    // The summary records every accepted assignment, including one that a later line replaces.
    EXPECT_EQ(p.summary, "lmrMoveCount 5, lmrMoveCount 6");
}

// An editor's byte order mark before the first line does not hide its key.
TEST(SearchParamsFile, AByteOrderMarkIsSkipped) {
    // The three bytes are skipped only at the very start of the file; the same bytes on a later
    // line count as part of the key, as the test above expects.
    const SearchParams p = readText("\xEF\xBB\xBFpruneMargin 40\nlmpBase 7\n");
    EXPECT_EQ(p.pruneMargin, 40);
    EXPECT_EQ(p.lmpBase, 7);
    EXPECT_EQ(searchParamsReportLine(p), "Search params : pruneMargin 40, lmpBase 7\n");
    // A file holding nothing but the mark counts as empty, not as a line of junk.
    EXPECT_EQ(readText("\xEF\xBB\xBF").ignored, "");
}

// A file of junk gives ten report lines and a count, not a line each.
TEST(SearchParamsFile, ManyBadLinesAreCounted) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "junk" + std::to_string(i) + " 1\n";
    const SearchParams p = readText(text + "threads 2\n");
    EXPECT_EQ(p.threads, 2);
    EXPECT_EQ(std::count(p.ignored.begin(), p.ignored.end(), '\n'), 11);
    EXPECT_NE(p.ignored.find("Search params : line 10: unknown key junk9, ignored\n"), std::string::npos);
    EXPECT_NE(p.ignored.find("Search params : 990 more lines ignored\n"), std::string::npos);
}

TEST(SearchParamsFile, LongLinesAreReadWhole) {
    const SearchParams p = readText("lmpBase 9" + std::string(600, ' ') + "\nthreads 3\n");
    EXPECT_EQ(p.lmpBase, 9);
    EXPECT_EQ(p.threads, 3);
    EXPECT_EQ(p.summary, "lmpBase 9, threads 3");
    // A comment is a comment however long: nothing after its 255th
    // character is read as a parameter.
    for (const std::size_t length : {254u, 255u, 600u, 70000u}) {
        // With length 254 the # and the dashes fill exactly 255 characters, so a reader working in
        // pieces of that size would start its next piece at " pruneMargin 500". 500 is within the
        // parameter's range, so it would be stored and the check below would fail.
        std::string text(length + 1, '-');
        text[0] = '#';
        const SearchParams c = readText(text + " pruneMargin 500\nthreads 2\n");
        EXPECT_EQ(c.pruneMargin, 28) << length;
        EXPECT_EQ(c.summary, "threads 2") << length;
    }
    // Nor does a long line of junk hide a parameter after it.
    const SearchParams j = readText(std::string(300, 'x') + " pruneMargin 500\n");
    EXPECT_EQ(j.pruneMargin, 28);
}

// A pipe, a device or a huge file in the parameter file's place is not
// read (opening a pipe would wait for a writer for ever): the defaults stay,
// and the report says why.
TEST(SearchParamsFile, OnlyRegularFilesOfSensibleSizeAreRead) {
    const std::string base = ::testing::TempDir() + "corvane_params_special_" + std::to_string(::getpid());
    const std::string fifo = base + ".fifo";
    const std::string zero = base + ".zero";
    const std::string huge = base + ".huge";
    // mkfifo and symlink fail when the path already exists, so the names carry the process id.
    // Without the special files the cases below would prove nothing, hence ASSERT.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The path is a link to a device, so the check has to judge the target and not the link.
    // Reading /dev/zero would never reach an end.
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    {
        // The inner block closes the stream, so the file has its full size on disk before it is
        // tested.
        std::ofstream out(huge, std::ios::binary);
        // The first line takes 15 bytes, which puts the file 15 bytes over the limit. That line is
        // valid on purpose: reading even the start of the file would change pruneMargin from 28 to
        // 40.
        out << "pruneMargin 40\n" << std::string(MaxSearchParamsBytes, '#');
    }
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {fifo, "is not a regular file"},
        {zero, "is not a regular file"},
        {huge, "is larger than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        SearchParams p = defaultSearchParams();
        // Unlike a missing file, a refused one returns true, and the report then gives the reason
        // after "defaults".
        EXPECT_TRUE(readSearchParams(p, c.path)) << c.path;
        EXPECT_TRUE(sameValues(p, defaultSearchParams())) << c.path;
        EXPECT_EQ(searchParamsReportLine(p),
                  "Search params : defaults\nSearch params : " + c.path + " " + c.why + ", not read\n");
    }
    std::remove(fifo.c_str());
    // Removes the link itself, not the device it points to.
    std::remove(zero.c_str());
    std::remove(huge.c_str());
}

// A value outside its parameter's range is not stored: the earlier value
// stays, and the report names the parameter and its range.
TEST(SearchParamsFile, OutOfRangeValuesAreIgnoredAndReported) {
    struct Case {
        const char* line;
        const char* report;
    };
    // The report shows the refused number before any cut to an integer, with six significant
    // digits: 0.5 stays 0.5 and 2147483648 becomes 2.14748e+09. That last value does not fit a
    // 32-bit int, so the range has to be checked before the conversion. Infinity counts as a
    // number and fails on its range, whereas nan is refused as not a number.
    const Case cases[] = {
        {"pruneMargin 1e300", "pruneMargin 1e+300 ignored (range -200 to 1000), 28 kept"},
        {"pruneMargin -201", "pruneMargin -201 ignored (range -200 to 1000), 28 kept"},
        {"pruneVerifyReduction -5", "pruneVerifyReduction -5 ignored (range 1 to 20), 5 kept"},
        {"pruneVerifyReduction 0.5", "pruneVerifyReduction 0.5 ignored (range 1 to 20), 5 kept"},
        {"lmrMoveCount 0", "lmrMoveCount 0 ignored (range 1 to 128), 2 kept"},
        {"lmrDivisor -150", "lmrDivisor -150 ignored (range 0 to 10000), 150 kept"},
        {"lmpDepth 65", "lmpDepth 65 ignored (range -64 to 64), 3 kept"},
        {"lmpBase -1000000", "lmpBase -1e+06 ignored (range 1 to 256), 5 kept"},
        {"lmpBase -5e9", "lmpBase -5e+09 ignored (range 1 to 256), 5 kept"},
        {"iterationTime inf", "iterationTime inf ignored (range 0.01 to 1), 0.7 kept"},
        {"iterationTime 0", "iterationTime 0 ignored (range 0.01 to 1), 0.7 kept"},
        {"threads 2147483648", "threads 2.14748e+09 ignored (range 0 to 64), 0 kept"},
        {"threads -1", "threads -1 ignored (range 0 to 64), 0 kept"},
    };
    for (const Case& c : cases) {
        const SearchParams p = readText(std::string(c.line) + "\n");
        EXPECT_TRUE(sameValues(p, defaultSearchParams())) << c.line;
        EXPECT_EQ(searchParamsReportLine(p),
                  "Search params : defaults\nSearch params : line 1: " + std::string(c.report) + "\n");
    }
    // The ends of each range are accepted; a refused value keeps the one
    // read before it.
    const SearchParams p = readText(
        "pruneMargin -200\npruneVerifyReduction 20\nlmrMoveCount 128\nlmrDivisor 0\nlmpDepth -64\n"
        "lmpBase 1\niterationTime 1\nthreads 64\nlmpBase 0\n");
    EXPECT_EQ(p.pruneMargin, -200);
    EXPECT_EQ(p.pruneVerifyReduction, 20);
    EXPECT_EQ(p.lmrMoveCount, 128);
    // Zero is an accepted divisor; buildLmrTable answers it with a table of ones instead of
    // dividing by it.
    EXPECT_EQ(p.lmrDivisor, 0);
    EXPECT_EQ(p.lmpDepth, -64);
    EXPECT_EQ(p.lmpBase, 1);
    EXPECT_FLOAT_EQ(p.iterationTime, 1.0f);
    EXPECT_EQ(p.threads, 64);
    EXPECT_EQ(p.ignored, "Search params : line 9: lmpBase 0 ignored (range 1 to 256), 1 kept\n");
}

// Reading into one engine must leave the other's divisor, table and report untouched, which would
// fail if the parameters or the table were shared between engines.
TEST(SearchParamsFile, EachEngineReadsIntoItsOwnRecord) {
    const auto first = std::make_unique<Engine>();
    const auto second = std::make_unique<Engine>();
    ParamFile file("lmrDivisor 100\n");
    ASSERT_TRUE(readSearchParams(first->params, file.path()));
    EXPECT_EQ(first->params.lmrDivisor, 100);
    EXPECT_EQ(first->params.lmrTable[128][128], 24);
    EXPECT_EQ(searchParamsReportLine(first->params), "Search params : lmrDivisor 100\n");
    EXPECT_EQ(second->params.lmrDivisor, 150);
    EXPECT_EQ(second->params.lmrTable[128][128], 16);
    EXPECT_EQ(searchParamsReportLine(second->params), "");
}

// Under a locale whose decimal mark is a comma (the window's, once Qt has
// set the user's; a host program's) the file reads and reports the same.
TEST(SearchParamsFile, NumbersAreTheSameInEveryLocale) {
    // Must be created before the files are read, so that both the parsing and the report run under
    // the comma locale.
    const corvane::test::GermanLocale german;
    // The German locale may not be installed on the machine; the test is then skipped, not failed.
    if (!german.ok()) GTEST_SKIP() << corvane::test::GermanLocale::Missing;
    // A parser that followed the locale would stop at the dot in 0.5 and accept 0,5. Two of these
    // results equal their defaults (lmrDivisor 150 and threads 0), so only the report shows that
    // the first was stored and the second refused.
    const SearchParams p = readText("iterationTime 0.5\npruneVerifyReduction 0.5\nlmrDivisor 1.5e2\nthreads 0,5\n");
    EXPECT_FLOAT_EQ(p.iterationTime, 0.5f);
    EXPECT_EQ(p.lmrDivisor, 150);
    EXPECT_EQ(p.threads, 0);
    EXPECT_EQ(searchParamsReportLine(p),
              "Search params : iterationTime 0.5, lmrDivisor 150\n"
              "Search params : line 2: pruneVerifyReduction 0.5 ignored (range 1 to 20), 5 kept\n"
              "Search params : line 4: threads 0,5 is not a number, ignored\n");
    // Covers printing as well: the refused value and the limits of the range must also show a dot,
    // not a comma.
    const SearchParams range = readText("iterationTime 0.001\n");
    EXPECT_EQ(range.ignored, "Search params : line 1: iterationTime 0.001 ignored (range 0.01 to 1), 0.7 kept\n");
}
