#include "base/file.h"

#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
    // The names in the test's folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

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

TEST_F(FileTest, WritesReplaceTheTargetWhole) {
    ASSERT_TRUE(writeWholeFile(path("t"), std::string_view("first")));
    EXPECT_EQ(readWholeFile(path("t")).bytes, "first");
    // Replacing keeps the old file's permissions.
    ::chmod(path("t").c_str(), 0640);
    const std::vector<unsigned char> bytes{'s', 0, 'c'};
    ASSERT_TRUE(writeWholeFile(path("t"), bytes));
    EXPECT_EQ(readWholeFile(path("t")).bytes, std::string("s\0c", 3));
    struct stat st {};
    ASSERT_EQ(::stat(path("t").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(names(), std::vector<std::string>{"t"});

    // A stream written in parts; nothing shows under the target's name
    // until the commit.
    {
        AtomicFile out(path("t"));
        ASSERT_TRUE(out);
        EXPECT_TRUE(out.write("new "));
        std::fputs("text", out.get());
        EXPECT_EQ(readWholeFile(path("t")).bytes, std::string("s\0c", 3));
        EXPECT_EQ(names().size(), 2u);  // the target and the temporary
        ASSERT_TRUE(out.commit()) << out.error();
    }
    EXPECT_EQ(readWholeFile(path("t")).bytes, "new text");

    // Dropped without a commit, or discarded: the old file stays, the
    // temporary goes.
    {
        AtomicFile dropped(path("t"));
        EXPECT_TRUE(dropped.write("lost"));
    }
    AtomicFile discarded(path("t"));
    EXPECT_TRUE(discarded.write("lost"));
    discarded.discard();
    EXPECT_FALSE(discarded.commit());
    EXPECT_EQ(readWholeFile(path("t")).bytes, "new text");
    EXPECT_EQ(names(), std::vector<std::string>{"t"});

    // Written through a link: the link stays, its file gets the bytes.
    std::filesystem::create_symlink("t", path("link"));
    ASSERT_TRUE(writeWholeFile(path("link"), std::string_view("through")));
    EXPECT_TRUE(std::filesystem::is_symlink(path("link")));
    EXPECT_EQ(readWholeFile(path("t")).bytes, "through");
}

// Runs body in a child process and returns its wait status.
template <class Body>
int inChild(Body body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A link is written through to the file it leads to, which is created when
// it is not there yet; the link stays a link and no temporary is left.
TEST_F(FileTest, LinksAreWrittenThroughAndKept) {
    namespace fs = std::filesystem;
    fs::create_directories(folder_ / "sub");
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> links;  // name, what it points to
        const char* written;  // the file that gets the bytes, relative to the folder
    };
    const Case cases[] = {
        {"to a file that does not exist yet", {{"link", "new.cvn"}}, "new.cvn"},
        {"into a subfolder", {{"link", "sub/deep.cvn"}}, "sub/deep.cvn"},
        {"a link in a subfolder, relative to its own folder", {{"sub/link", "../up.cvn"}, {"link", "sub/link"}},
         "up.cvn"},
        {"a chain of two ending nowhere", {{"link", "second"}, {"second", "last.cvn"}}, "last.cvn"},
        {"an absolute link", {{"link", (folder_ / "absolute.cvn").string()}}, "absolute.cvn"},
    };
    for (const Case& c : cases) {
        for (const auto& [name, to] : c.links) fs::create_symlink(to, folder_ / name);
        ASSERT_TRUE(writeWholeFile(path("link"), std::string_view("through"))) << c.what;
        for (const auto& [name, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder_ / name))) << c.what << ": " << name;
            EXPECT_EQ(fs::read_symlink(folder_ / name).string(), to) << c.what;
        }
        EXPECT_EQ(readWholeFile(path(c.written)).bytes, "through") << c.what;
        // Written again over the file that is there now.
        ASSERT_TRUE(writeWholeFile(path("link"), std::string_view("again"))) << c.what;
        EXPECT_EQ(readWholeFile(path(c.written)).bytes, "again") << c.what;
        for (const auto& entry : fs::recursive_directory_iterator(folder_))
            EXPECT_EQ(entry.path().string().find(".tmp."), std::string::npos) << c.what << ": " << entry.path();
        for (const auto& [name, to] : c.links) fs::remove(folder_ / name);
        fs::remove(path(c.written));
    }
    // A link into a folder that is not there, and a loop: nothing is
    // written and the links stay.
    fs::create_symlink("none/x.cvn", folder_ / "nowhere");
    std::string error;
    EXPECT_FALSE(writeWholeFile(path("nowhere"), std::string_view("x"), &error));
    EXPECT_EQ(error, "No such file or directory");
    fs::create_symlink("loop", folder_ / "loop");
    EXPECT_FALSE(writeWholeFile(path("loop"), std::string_view("x"), &error));
    EXPECT_EQ(error, "Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder_ / "nowhere")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder_ / "loop")));
    EXPECT_EQ(names(), (std::vector<std::string>{"loop", "nowhere", "sub"}));
}

TEST_F(FileTest, WritesThatCannotHappenSayWhy) {
    std::string error;
    EXPECT_FALSE(writeWholeFile(path("none/t"), std::string_view("x"), &error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(writeWholeFile(folder_.string(), std::string_view("x"), &error));
    EXPECT_EQ(error, "Is a directory");
    EXPECT_FALSE(writeWholeFile("", std::string_view("x"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(names().empty());
#ifdef __linux__
    // A device is written in place: there is nothing to rename over.
    EXPECT_FALSE(writeWholeFile("/dev/full", std::string_view("x"), &error));
    EXPECT_EQ(error, "No space left on device");
    EXPECT_TRUE(writeWholeFile("/dev/null", std::string_view("x")));
#endif
    // A pipe that nothing reads fails at once instead of waiting for a
    // reader for ever; one with a reader gets the bytes.
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    EXPECT_FALSE(writeWholeFile(path("pipe"), std::string_view("x"), &error));
    EXPECT_EQ(error, "No such device or address");
    const int reader = ::open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(writeWholeFile(path("pipe"), std::string_view("piped"), &error)) << error;
    char got[8] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 5);
    EXPECT_STREQ(got, "piped");
    ::close(reader);
    EXPECT_EQ(names(), std::vector<std::string>{"pipe"});
#ifdef __linux__
    // /dev/stdout is a link (through /proc) to whatever standard output is,
    // here a pipe: written through it.
    const int status = inChild([] {
        int ends[2];
        if (::pipe(ends) != 0 || ::dup2(ends[1], 1) < 0) return 2;
        if (!writeWholeFile("/dev/stdout", std::string_view("out"))) return 3;
        char bytes[4] = {};
        return ::read(ends[0], bytes, 3) == 3 && std::string(bytes) == "out" ? 0 : 4;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
#endif
}

TEST_F(FileTest, AFullDiskLeavesTheOldFileWhole) {
    const std::string old = "the old file\n";
    ASSERT_TRUE(writeWholeFile(path("t"), old));
    // A file size limit of 4 KB with its signal ignored: the writes past it
    // fail as on a full disk.
    const int status = inChild([&] {
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        std::signal(SIGXFSZ, SIG_IGN);
        std::string error;
        const bool written = writeWholeFile(path("t"), std::string(100000, 'n'), &error);
        return !written && error == "File too large" ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readWholeFile(path("t")).bytes, old);
    EXPECT_EQ(names(), std::vector<std::string>{"t"});  // no temporary left
}

TEST_F(FileTest, AKillBeforeTheRenameLeavesTheOldFileWhole) {
    const std::string old = "the old file\n";
    ASSERT_TRUE(writeWholeFile(path("t"), old));
    const int status = inChild([&] {
        atomicFileBeforeRename = [] { std::raise(SIGKILL); };
        return writeWholeFile(path("t"), std::string(100000, 'n')) ? 0 : 1;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(readWholeFile(path("t")).bytes, old);
    // The killed writer's temporary is there, under a name of its own ...
    const std::vector<std::string> left = names();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], "t");
    EXPECT_TRUE(left[1].starts_with("t.tmp.")) << left[1];
    EXPECT_EQ(std::filesystem::file_size(path("t") + left[1].substr(1)), 100000u);
    // ... and a temporary of a process that is still running (process 1)
    // is left alone by the next write, which removes the dead one's.
    { File alive(path("t.tmp.1.0"), "wb"); }
    ASSERT_TRUE(writeWholeFile(path("t"), std::string_view("next")));
    EXPECT_EQ(readWholeFile(path("t")).bytes, "next");
    EXPECT_EQ(names(), (std::vector<std::string>{"t", "t.tmp.1.0"}));
}

}  // namespace
}  // namespace corvane
