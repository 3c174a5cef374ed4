// The manual page is the usage reference: every tool the program lists must
// have its usage line there exactly as `corvane <tool> --help` prints it.
#include "tests/tools/tool_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The text a reader of the page sees, from its troff source: font changes
// and zero-width marks removed, escaped minus signs and backslashes as the
// characters they print.
std::string manText(const std::string& source) {
    std::string text;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] != '\\' || i + 1 == source.size()) {
            text += source[i];
            continue;
        }
        const char next = source[++i];
        if (next == '-') text += '-';
        else if (next == 'e' || next == '\\') text += '\\';
        else if (next == '&') continue;
        else if (next == 'f' && i + 1 < source.size()) ++i;  // \fB, \fI, \fR, \fP
        else text += std::string{'\\', next};
    }
    return text;
}

std::string readManPage() {
    std::ifstream in(CORVANE_MAN_PAGE, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return manText(bytes.str());
}

// The tool names `corvane --help` lists under "Tools:".
std::vector<std::string> listedTools(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream lines(help);
    bool inList = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Tools:") inList = true;
        else if (inList && line.rfind("  corvane ", 0) == 0) names.push_back(line.substr(10, line.find(' ', 10) - 10));
        else if (inList) inList = false;
    }
    return names;
}

TEST(ManPage, TextReadsTroffEscapes) {
    const struct {
        const char* source;
        const char* text;
    } cases[] = {
        {"usage : a \\-\\-games N", "usage : a --games N"},
        {"\\fBbench\\fR [\\fIdepth\\fP]", "bench [depth]"},
        {"NN\\e in", "NN\\ in"},
        {"\\&.start", ".start"},
        {"\\(em", "\\(em"},
    };
    for (const auto& c : cases) EXPECT_EQ(manText(c.source), c.text) << c.source;
}

TEST(ManPage, HoldsEveryToolsHelpLine) {
    tooltest::TempFolder folder("man_page");
    const tooltest::RunResult help = tooltest::runProgram("--help", folder.path().string());
    ASSERT_EQ(help.exitCode, 0) << help.output;
    const std::vector<std::string> tools = listedTools(help.output);
    ASSERT_GE(tools.size(), 12u) << help.output;

    const std::string page = readManPage();
    ASSERT_NE(page.find(".SH TOOLS"), std::string::npos) << CORVANE_MAN_PAGE;
    for (const std::string& tool : tools) {
        const tooltest::RunResult run = tooltest::runProgram(tool + " --help", folder.path().string());
        ASSERT_EQ(run.exitCode, 0) << tool;
        std::istringstream lines(run.output);
        std::string summary, usage;
        std::getline(lines, summary);
        std::getline(lines, usage);
        ASSERT_EQ(usage.rfind("usage : " + tool, 0), 0u) << run.output;
        EXPECT_NE(page.find("\n" + usage + "\n"), std::string::npos)
            << "the manual page lacks " << tool << "'s usage line:\n" << usage;
    }
}

}  // namespace
