#include "board/file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace corvane {
namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::path(::testing::TempDir()) /
                  ("corvane_file_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string path(const char* name) const { return (folder_ / name).string(); }

    std::filesystem::path folder_;
};

TEST_F(FileTest, OwnsTheStreamAndReportsTheClose) {
    File empty;
    EXPECT_FALSE(empty);
    EXPECT_FALSE(empty.close());  // nothing to close is not a success

    File missing(path("none/x"), "rb");
    EXPECT_FALSE(missing);

    File written(path("a"), "wb");
    ASSERT_TRUE(written);
    ASSERT_EQ(std::fputs("abc", written.get()), 1);
    File moved = std::move(written);
    EXPECT_FALSE(written);
    EXPECT_TRUE(moved.close());
    EXPECT_FALSE(moved);
    EXPECT_EQ(readWholeFile(path("a")).bytes, "abc");

    // A write that failed (the stream was opened for reading) makes close()
    // report it, as writers need before they rename a temporary file.
    File readOnly(path("a"), "rb");
    ASSERT_TRUE(readOnly);
    std::fputc('x', readOnly.get());
    EXPECT_FALSE(readOnly.close());

    // Assigning over an open File closes the old stream: its buffered bytes
    // reach the disk.
    File first(path("b"), "wb");
    ASSERT_EQ(std::fputs("kept", first.get()), 1);
    first = File(path("c"), "wb");
    EXPECT_EQ(readWholeFile(path("b")).bytes, "kept");
}

#ifdef __linux__
TEST_F(FileTest, CloseReportsDataThatCannotBeWritten) {
    File full("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    std::fputs("lost", full.get());  // stays in the buffer until the close
    EXPECT_FALSE(full.close());
}
#endif

TEST_F(FileTest, ReadsWholeFilesWithinTheLimit) {
    const std::string bytes("a\0b\r\n\xff", 6);
    {
        File out(path("data"), "wb");
        ASSERT_TRUE(out);
        std::fwrite(bytes.data(), 1, bytes.size(), out.get());
        ASSERT_TRUE(out.close());
    }
    { File empty(path("empty"), "wb"); }

    struct Case {
        std::string file;
        std::size_t limit;
        ReadStatus status;
        std::string bytes;
    };
    const Case cases[] = {
        {path("data"), NoFileSizeLimit, ReadStatus::Read, bytes},
        {path("data"), 6, ReadStatus::Read, bytes},  // exactly the limit
        {path("data"), 5, ReadStatus::TooLarge, ""},
        {path("empty"), 0, ReadStatus::Read, ""},
        {path("missing"), NoFileSizeLimit, ReadStatus::CannotOpen, ""},
        {folder_.string(), NoFileSizeLimit, ReadStatus::Failed, ""},  // a folder is no file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " limit " + std::to_string(c.limit));
        const WholeFile text = readWholeFile(c.file, c.limit);
        EXPECT_EQ(text.status, c.status);
        EXPECT_EQ(text.ok(), c.status == ReadStatus::Read);
        EXPECT_EQ(text.bytes, c.bytes);
        const WholeFile raw = readWholeFile<std::vector<unsigned char>>(c.file, c.limit);
        EXPECT_EQ(raw.status, c.status);
        EXPECT_EQ(raw.bytes, std::vector<unsigned char>(c.bytes.begin(), c.bytes.end()));
    }
}

#ifdef __linux__
TEST_F(FileTest, LimitsStreamsThatHaveNoSize) {
    // /dev/zero never ends: only the limit stops the reading.
    const WholeFile endless = readWholeFile("/dev/zero", 100000);
    EXPECT_EQ(endless.status, ReadStatus::TooLarge);
    EXPECT_TRUE(endless.bytes.empty());
}
#endif

}  // namespace
}  // namespace corvane
