// The nets image reader and the choice among the three sources of nets.
#include "nn/load_nets.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/file.h"
#include "nn/text_nets.h"
#include "resources/resources.h"

namespace corvane {

// ---------------------------------------------------------------------------
// NetReader

std::size_t NetReader::readWhole(void* out, std::size_t width, std::size_t count) {
    // For a file, the C library counts the whole items and moves the position itself, so data_,
    // size_ and position_ play no part.
    if (file_) return std::fread(out, width, count, file_);
    // The bytes left are divided by width instead of multiplying count by width, so a huge count
    // cannot overflow. With 10 bytes left, width 4 and count 3, two items are copied, position_
    // moves on by 8 and the caller sees 2 instead of 3.
    const std::size_t whole = std::min(count, (size_ - position_) / width);
    // An image of size 0 may come with a null data_, which memcpy must not be given even for no
    // bytes.
    if (whole) std::memcpy(out, data_ + position_, whole * width);
    position_ += whole * width;
    return whole;
}

bool NetReader::readBytes(unsigned char* out, std::size_t count) {
    return readWhole(out, 1, count) == count;
}

bool NetReader::readU32(u32& value) {
    unsigned char b[4];
    if (readWhole(b, 4, 1) != 1) return false;
    // Put together byte by byte, so the result doesn't depend on the machine's byte order: 79 00
    // 00 00 in hex gives 121.
    value = u32{b[0]} | u32{b[1]} << 8 | u32{b[2]} << 16 | u32{b[3]} << 24;
    return true;
}

bool NetReader::readI16(i16* out, std::size_t count) {
    const bool complete = readWhole(out, sizeof(i16), count) == count;
    // The file's values are little-endian, so a big-endian machine swaps each pair of bytes in
    // place; elsewhere the loop is compiled out.
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t j = 0; j < count; ++j) {
            const u16 v = static_cast<u16>(out[j]);
            out[j] = static_cast<i16>(static_cast<u16>(v >> 8 | v << 8));
        }
    }
    return complete;
}

// ---------------------------------------------------------------------------
// readNetsImage

namespace {

// Reads layer k of a net: its count must be (inputs + 1) * outputs and all
// its values present. The values go straight to the layer's place in the
// weight block.
bool readLayer(Net& net, int k, NetReader& reader) {
    const NetLayer& layer = net.layers[k];
    const u32 expected = (layer.inputs + 1) * layer.outputs;
    u32 count = 0;
    // The count from the file must equal the layer's own size before it is used as a length, so
    // the read below cannot run past the layer's place in the block.
    if (!reader.readU32(count) || count != expected) return false;
    // One read fills weights and biases together, because allocateWeights puts a layer's biases
    // directly behind its weights.
    if (!reader.readI16(net.layerWeights(k), count)) return false;
    net.refreshBias32(k);
    return true;
}

}  // namespace

int readNetsImage(NetList& list, NetReader& reader, std::string* why) {
    // An earlier load may have left nets 1-8 here; they are dropped, since createPerspectiveNets
    // appends and their sizes may differ in this image. Net 0 has a fixed layout and is reused.
    if (list.nets.empty())
        createLateEndNet(list);
    else
        list.nets.resize(1);
    // The reference stays good while nets are appended below: the list holds pointers to the nets,
    // so growing it doesn't move them.
    Net& late = list[0];
    // Every return of 0 goes through here. It also takes back net 0's loaded mark when net 0
    // itself was read whole but the header after it is refused, so that no net counts as loaded.
    const auto refuse = [&](std::string reason) {
        late.loaded = false;
        if (why) *why = std::move(reason);
        return 0;
    };

    // Net 0, checked against its built layout.
    u32 layerCount = 0;
    u32 inputCount = 0;
    const bool haveLayerCount = reader.readU32(layerCount);
    const bool haveInputCount = reader.readU32(inputCount);
    if (!haveLayerCount || !haveInputCount) return refuse("it ends inside net 0");
    if (layerCount != static_cast<u32>(late.layerCount) || inputCount != static_cast<u32>(late.inputCount))
        return refuse("it begins with " + std::to_string(layerCount) + " layers of " + std::to_string(inputCount) +
                      " inputs, not " + std::to_string(late.layerCount) + " of " + std::to_string(late.inputCount));
    // The same checks as readLayer, written out so that each failure gets its own reason.
    for (int k = 0; k < late.layerCount; ++k) {
        const NetLayer& layer = late.layers[k];
        const u32 expected = (layer.inputs + 1) * layer.outputs;
        u32 count = 0;
        if (!reader.readU32(count)) return refuse("it ends inside net 0");
        if (count != expected)
            return refuse("net 0's layer " + std::to_string(k) + " holds " + std::to_string(count) + " values, not " +
                          std::to_string(expected));
        if (!reader.readI16(late.layerWeights(k), count)) return refuse("it ends inside net 0");
        late.refreshBias32(k);
    }
    late.loaded = true;

    // The perspective header. Sizes the nets cannot be built with are
    // refused like a wrong version.
    unsigned char magic[4];
    u32 version = 0;
    u32 firstHalf[3] = {};
    u32 secondHidden[3] = {};
    u32 flags = 0;
    // Once one read fails, ok skips all the later ones, so a single test after the chain covers a
    // header cut off anywhere.
    bool ok = reader.readBytes(magic, 4) && reader.readU32(version);
    for (int g = 0; g < 3 && ok; ++g) ok = reader.readU32(firstHalf[g]);
    for (int g = 0; g < 3 && ok; ++g) ok = reader.readU32(secondHidden[g]);
    ok = ok && reader.readU32(flags);
    if (!ok) return refuse("it ends inside the header after net 0");
    const u32 magicValue = u32{magic[0]} | u32{magic[1]} << 8 | u32{magic[2]} << 16 | u32{magic[3]} << 24;
    if (magicValue != NetsMagic) return refuse("no \"PRSP\" mark after net 0");
    if (version != NetsVersion && version != NetsFineGridVersion)
        return refuse("version " + std::to_string(version) + "; versions 4 and 5 are read");
    // The fine-grid bit is known to version 5 alone: flags 2 is refused in version 4 and accepted
    // in version 5, while flags 4 is refused in both.
    const u32 knownFlags = version == NetsFineGridVersion ? NetsFlagInt8 | NetsFlagFineGrid : NetsFlagInt8;
    if ((flags & ~knownFlags) != 0) return refuse("flags " + std::to_string(flags) + " that this version does not know");
    PerspectiveSizes sizes{};
    for (int g = 0; g < 3; ++g) {
        // Checked while still unsigned, before the casts to int and before any net is allocated,
        // so a damaged header cannot ask for a negative or enormous size.
        if (firstHalf[g] < 1 || firstHalf[g] > static_cast<u32>(MaxHalfSize) || secondHidden[g] < 1 ||
            secondHidden[g] > static_cast<u32>(MaxLayerOutputs))
            return refuse("net sizes that cannot be built (first layer halves 1 to " + std::to_string(MaxHalfSize) +
                          ", second layers 1 to " + std::to_string(MaxLayerOutputs) + ")");
        sizes.firstHalf[g] = static_cast<int>(firstHalf[g]);
        sizes.secondHidden[g] = static_cast<int>(secondHidden[g]);
    }

    list.int8HiddenFlag = (flags & NetsFlagInt8) != 0;
    list.int8FineGrid = (flags & NetsFlagFineGrid) != 0;
    // From here on a failure no longer refuses the image: net 0 stays loaded, nets 1-8 exist in
    // the file's sizes, and the return value tells how many nets are complete. *why is left
    // untouched.
    createPerspectiveNets(list, sizes);

    // The shared first-layer tables of the three size groups.
    std::vector<i16> tables[3];
    // The first net of each size group: phases 0 and 1 (nets 1-4) share group 0, nets 5 and 6 are
    // group 1, nets 7 and 8 group 2.
    const int groupNet[3] = {1, 5, 7};
    for (int g = 0; g < 3; ++g) {
        const Net& net = list[groupNet[g]];
        // Half the inputs as feature rows plus one row of biases, each row half a first layer
        // wide: 240 inputs and a half of 128 give 121 * 128 = 15488 values.
        const std::size_t count =
            std::size_t(net.inputCount / 2 + 1) * static_cast<std::size_t>(net.firstHidden / 2);
        tables[g].resize(count);
        if (!reader.readI16(tables[g].data(), count)) return 1;
    }

    // Per phase: the Black-to-move net's layers 1..3, then both nets.
    for (int p = 0; p < 4; ++p) {
        Net& black = list[2 * p + 1];
        Net& white = list[2 * p + 2];
        black.loaded = false;
        white.loaded = false;
        // A failure in phase p leaves net 0 and the 2p nets of the phases before it: in phase 2
        // the result is 5. Both nets of the failing phase stay marked as not loaded.
        for (int k = 1; k <= 3; ++k)
            if (!readLayer(black, k, reader)) return 1 + 2 * p;
        const std::vector<i16>& table = tables[phaseSizeGroup(p)];
        expandSharedFirstLayer(black, table.data());
        expandSharedFirstLayer(white, table.data());
        // Needs the Black-to-move net's layers 1-3 complete. It doesn't touch layer 0, which is
        // why the table is expanded into both nets above.
        deriveWhiteToMoveNet(black, white);
        black.loaded = true;
        white.loaded = true;
    }
    return 9;
}

// ---------------------------------------------------------------------------
// loadNets

namespace {

// Why a nets file gave fewer than all nets: headerProblem is the reader's
// reason when it refused the file before the perspective nets.
std::string imageProblem(const std::string& path, int loaded, const std::string& headerProblem) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    const std::string bytes = (error ? std::string("?") : std::to_string(size)) + " bytes";
    // Tested before headerProblem, because an empty file also gives the reader's "it ends inside
    // net 0", which says less.
    if (!error && size == 0) return path + " isn't a nets file 2.4 reads (it is empty)";
    // The reader gives a reason only when it returns 0; without one, the nets were created and the
    // image ended or went wrong later, so the count is reported instead.
    if (!headerProblem.empty()) return path + " isn't a nets file 2.4 reads (" + bytes + "; " + headerProblem + ")";
    return path + " is cut short or damaged (" + bytes + "; " + std::to_string(loaded) + " of " +
           std::to_string(NetListSize) + " nets read from it)";
}

// Whether anything is at path, a link that leads nowhere included.
bool isThere(const std::string& path) {
    std::error_code error;
    // symlink_status looks at the link itself and not at its target, so a dangling link counts as
    // there. If the query fails, the answer is false.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

std::string netsNotLoadedMessage(const NetList& list) {
    const std::string counts =
        "Only " + std::to_string(list.loadedCount()) + " of " + std::to_string(list.size()) + " neural nets loaded";
    // The problem is empty when no nets file was found, and also when the built-in image falls
    // short, as it is read without asking for a reason.
    if (list.problem.empty()) return counts + ". Run from the folder containing " + NetsFileName + ".";
    return counts + " : " + list.problem + ".";
}

int loadNetsImageOnly(NetList& list, const std::string& path) {
    createLateEndNet(list);
    // Cleared first because readNetsImage sets the two flags only after the whole header has
    // passed; a refused image would otherwise keep those of an earlier load.
    list.int8HiddenFlag = false;
    list.int8FineGrid = false;
    list.symmetricFirstLayerCount = 0;
    list.int8LayerCount = 0;
    list.problem.clear();
    int result = 0;
    if (path.empty()) {
        const std::span<const unsigned char> image = findResource("BUILTIN_NETS");
        NetReader reader(image.data(), image.size());
        result = readNetsImage(list, reader);
        list.netsSource = "built in";
    } else if (const ReadStatus status = checkRegularFile(path, MaxNetsFileBytes); status != ReadStatus::Read) {
        list.netsSource = path;
        list.problem = path + " " + readProblemText(status, MaxNetsFileBytes);
    } else if (const File file(path, "rb"); file) {
        NetReader reader(file.get());
        std::string why;
        result = readNetsImage(list, reader, &why);
        list.netsSource = path;
        if (result < NetListSize) list.problem = imageProblem(path, result, why);
    } else {
        list.problem = path + " cannot be opened";
    }
    // One net means that the image was refused before the perspective nets, or never read. They
    // are created anyway, so callers find nine nets in the list whatever the result.
    if (list.size() == 1) createPerspectiveNets(list, BuiltinNetSizes);
    prepareLoadedNets(list);
    return result;
}

int loadNets(NetList& list) { return loadNets(list, findResource("BUILTIN_NETS")); }

int loadNets(NetList& list, std::span<const unsigned char> builtinImage) {
    createLateEndNet(list);
    list.int8HiddenFlag = false;
    list.int8FineGrid = false;
    list.symmetricFirstLayerCount = 0;
    list.int8LayerCount = 0;
    list.netsSource.clear();
    list.problem.clear();

    int result = 0;
    // CannotOpen alone leads on to the nets files. With any other status the text nets are the
    // chosen source, even when the configuration cannot be used.
    if (const WholeFile config = readRegularFile(TextNetsConfigPath, MaxTextNetsConfigBytes);
        config.status != ReadStatus::CannotOpen) {
        list.netsSource = "NN text nets";
        if (config.ok()) {
            result = loadTextNets(list, config.bytes);
        } else {
            // An unusable configuration still leaves a list of nine nets, with net 0 marked as not
            // loaded and the result 0.
            list.nets.resize(1);
            list[0].loaded = false;
            createPerspectiveNets(list, BuiltinNetSizes);
            list.problem = std::string(TextNetsConfigPath) + " " +
                           readProblemText(config.status, MaxTextNetsConfigBytes);
        }
    } else {
        // The first of the two names that is there is the nets file, and
        // nothing else is tried: a file the user put there and that cannot
        // be used leaves the nets unloaded, with the problem naming it, so
        // the tools and the library refuse to play with other nets than the
        // ones asked for. engines/ comes first, so a damaged
        // engines/Nets24.cvn stops the run even beside a sound ./Nets24.cvn.
        bool found = false;
        const std::string paths[2] = {std::string("engines/") + NetsFileName, NetsFileName};
        for (const std::string& path : paths) {
            if (!isThere(path)) continue;
            // Set before the file is examined, so that a file that is refused or fails to open
            // still keeps the built-in image below from being used.
            found = true;
            list.netsSource = path;
            if (const ReadStatus status = checkRegularFile(path, MaxNetsFileBytes); status != ReadStatus::Read) {
                list.problem = path + " " + readProblemText(status, MaxNetsFileBytes);
                break;
            }
            const File file(path, "rb");
            if (!file) {
                list.problem = path + " cannot be opened (" + std::strerror(errno) + ")";
                break;
            }
            NetReader reader(file.get());
            std::string why;
            result = readNetsImage(list, reader, &why);
            if (result < NetListSize) list.problem = imageProblem(path, result, why);
            break;
        }
        if (!found && !builtinImage.empty()) {
            NetReader reader(builtinImage.data(), builtinImage.size());
            result = readNetsImage(list, reader);
            list.netsSource = "built in";
        }
        if (list.size() == 1) createPerspectiveNets(list, BuiltinNetSizes);
    }
    // Must come last on every path: it builds the derived copies from the final weights and looks
    // at the loaded marks.
    prepareLoadedNets(list);
    return result;
}

}  // namespace corvane
