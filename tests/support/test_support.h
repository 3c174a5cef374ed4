// What the test programs share: a temporary folder per test and positions
// from FEN text.
#pragma once

#include "base/file.h"
#include "board/position.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace corvane::test {

// The position a FEN text describes; a text that does not parse fails the
// test (and gives the empty position).
inline Position positionFromFen(std::string_view fen) {
    Position p{};
    EXPECT_TRUE(parseFen(fen, p)) << fen;
    return p;
}

// A fresh folder of its own under the system's temporary folder
// ("corvane_<tag>_" and a unique suffix), removed with everything in it at
// the end, even files a test made read-only.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag = "test") {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / ("corvane_" + tag + "_XXXXXX")).string();
        if (!error && ::mkdtemp(pattern.data())) path_ = pattern;
        EXPECT_TRUE(ok()) << "cannot make a temporary folder " << pattern;
    }
    ~TempFolder() {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Writes content as the file name in the folder; returns its path.
    std::string write(const std::string& name, std::string_view content) const {
        const std::string path = file(name);
        File out(path, "wb");
        EXPECT_TRUE(out && std::fwrite(content.data(), 1, content.size(), out.get()) == content.size() &&
                    out.close())
            << "cannot write " << path;
        return path;
    }

    // The whole file name in the folder ("" when it cannot be read).
    std::string read(const std::string& name) const { return readWholeFile(file(name)).bytes; }

private:
    std::filesystem::path path_;
};

// A TempFolder that is the current folder for the life of the object.
class CurrentTempFolder : public TempFolder {
public:
    explicit CurrentTempFolder(const std::string& tag = "test") : TempFolder(tag) {
        std::error_code error;
        old_ = std::filesystem::current_path(error);
        if (ok()) std::filesystem::current_path(path(), error);
        EXPECT_FALSE(error) << "cannot enter " << path();
    }
    ~CurrentTempFolder() {
        std::error_code ignored;
        std::filesystem::current_path(old_, ignored);
    }

private:
    std::filesystem::path old_;
};

}  // namespace corvane::test
