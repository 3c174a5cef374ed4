/*
 * Turns file problems into a printed line and a false return, or exit code 1, so that a tool can
 * stop at once. The calls follow a tool's run: check the paths, open the AtomicFile, write,
 * commit. That AtomicFile also carries the error the messages are built from, so a failure must be
 * reported with the same object that failed.
 */
#include "tools/tool_files.h"

#include "base/file.h"
#include "pdn/pdn_read.h"
#include "tools/console.h"
#include "tools/tool_args.h"

#include <optional>

namespace corvane {

bool outputIsNoInput(const std::string& output, const std::vector<std::string>& inputs) {
    if (!isAnInput(output, inputs)) return true;
    printMessage("Can't write %s : it is one of the input files\n", output.c_str());
    return false;
}

bool inputsReadable(const std::vector<std::string>& inputs) {
    const std::optional<std::string> unreadable = unreadableMessage(inputs);
    if (!unreadable) return true;
    printMessage("%s\n", unreadable->c_str());
    return false;
}

bool outputAndInputsUsable(const std::string& output, const std::vector<std::string>& inputs) {
    // The && stops at the first refusal: at most one message is printed, and inputsReadable is not
    // called after a bad output.
    return outputIsNoInput(output, inputs) && inputsReadable(inputs);
}

bool openToolOutput(AtomicFile& out, const std::string& path) {
    out = AtomicFile(path);
    if (out) return true;
    printMessage("%s\n", cannotWriteMessage(path, out.error()).c_str());
    return false;
}

int refuseFailedWrite(const AtomicFile& out, const std::string& path) {
    printMessage("%s\n", cannotWriteMessage(path, writeFailureReason(out.error())).c_str());
    flushMessages();
    return 1;
}

bool commitToolOutput(AtomicFile& out, const std::string& path) {
    if (out.commit()) return true;
    // Called for its message only; the exit code it returns is dropped.
    refuseFailedWrite(out, path);
    return false;
}

bool readToolInput(const std::string& path, std::string& text) {
    std::string why;
    if (readPdnFile(path, text, &why, MaxToolInputBytes)) return true;
    printMessage("Can't read %s : %s\n", path.c_str(), why.c_str());
    flushMessages();
    return false;
}

}  // namespace corvane
