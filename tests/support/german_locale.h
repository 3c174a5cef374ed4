// Runs part of a test under the de_DE.UTF-8 locale, whose decimal mark is a
// comma: the window runs so once Qt has set the user's locale, and so does
// the engine library in a host that sets one. The numbers the program
// reads from and writes to files must not change under it.
//
//     const GermanLocale german;
//     if (!german.ok()) GTEST_SKIP() << GermanLocale::Missing;
#pragma once

#include <clocale>
#include <string>

namespace corvane::test {

class GermanLocale {
public:
    static constexpr const char* Missing =
        "the de_DE.UTF-8 locale is not installed (scripts/install-deps.sh makes it: localedef -i de_DE -f UTF-8 "
        "de_DE.UTF-8)";

    GermanLocale() {
        const char* old = std::setlocale(LC_ALL, nullptr);
        old_ = old ? old : "C";
        ok_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && *std::localeconv()->decimal_point == ',';
    }
    ~GermanLocale() { std::setlocale(LC_ALL, old_.c_str()); }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    // The locale is in force and its decimal mark is a comma.
    bool ok() const { return ok_; }

private:
    std::string old_;
    bool ok_ = false;
};

}  // namespace corvane::test
