// Loading the nine nets: from the text nets of development when their
// configuration file is present, else from the nets file on disk, else
// from the nets image carried in the program (resource BUILTIN_NETS).
//
// The nets file (also the built-in image and what saveNets writes); all
// integers little-endian, weights and biases signed 16-bit at scale 256:
//
//   u32 layerCount of net 0 (4)        u32 inputCount of net 0 (121)
//   net 0, layers 0..3:  u32 count = (inputs + 1) * outputs,
//                        i16 x count: weights (layer 0 input-major, the
//                        others output-major), then the biases
//   u8[4] magic "PRSP"                 u32 version (4 or 5)
//   u32 A[3]  first-layer half sizes of the groups noking, mid, end
//   u32 B[3]  second-layer sizes of the same groups
//   u32 flags bit 0: make 8-bit copies of layer 1
//             bit 1 (version 5 only): make them on the fine grid, weights
//             at a 64th; other bits are refused. A file is written as
//             version 4 unless it needs bit 1, so earlier programs read
//             every file they can evaluate correctly and refuse the rest.
//   shared first layer of each group g: i16 x 121 * A[g]: rows 0..119 of
//                        A values (one row per table-1 feature), then A biases
//   for the phases Early, EarlyMid, Mid, End: layers 1, 2, 3 of the
//                        phase's Black-to-move net, each a u32 count and
//                        its values, output-major
//
// Both nets of a phase get the group's first layer expanded to two equal
// diagonal blocks; the White-to-move net is derived from the Black-to-move
// net (nn/nets.h, deriveWhiteToMoveNet).
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "nn/nets.h"

namespace corvane {

// The largest files the loaders read; anything larger, and anything that is
// not a regular file, is refused unopened. The largest nets image the
// reader accepts (every size at its limit) is under 9 MB; a configuration
// is a few "word number" lines.
inline constexpr std::size_t MaxNetsFileBytes = std::size_t(16) << 20;
inline constexpr std::size_t MaxTextNetsConfigBytes = 64 * 1024;
inline constexpr u32 NetsMagic = 0x50535250;  // "PRSP" read as a little-endian u32
inline constexpr u32 NetsVersion = 4;
inline constexpr u32 NetsFineGridVersion = 5;
inline constexpr u32 NetsFlagInt8 = 1;
inline constexpr u32 NetsFlagFineGrid = 2;
inline constexpr const char* TextNetsConfigPath = "NN/CheckersPerspective.txt";

// Reads a nets image from an open file or from memory. A read of n items
// succeeds only when all n are obtained; from memory it never reads past
// the end.
class NetReader {
public:
    explicit NetReader(std::FILE* file) : file_(file) {}
    NetReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    bool readU32(u32& value);
    [[nodiscard]] bool readBytes(unsigned char* out, std::size_t count);
    bool readI16(i16* out, std::size_t count);

private:
    std::size_t readWhole(void* out, std::size_t width, std::size_t count);

    std::FILE* file_ = nullptr;
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};

// Reads an image into a list that holds only net 0: loads net 0, creates
// nets 1-8 with the sizes read and loads them phase by phase. Returns the
// number of nets loaded: 0 when the image fails before the perspective
// sizes (nets 1-8 then not created), 1 when it fails in the shared tables,
// 1 + 2p when it fails in phase p's layers, 9 when complete. When the result
// is 0 and why is given, *why says what is wrong ("no \"PRSP\" mark after
// net 0").
int readNetsImage(NetList& list, NetReader& reader, std::string* why = nullptr);

// Fills the list from one nets image only (a nets file, or the built-in
// image when path is empty), prepared as loadNets prepares them, with
// netsSource set to the path or "built in". Returns the number of nets
// loaded; a file that cannot be opened gives 0. Nothing on disk besides
// path is consulted (no text nets, no default file names).
int loadNetsImageOnly(NetList& list, const std::string& path);

// Fills the list with the nine nets and prepares them; sets netsSource.
// The source is the text nets when NN/CheckersPerspective.txt is there,
// else the first of engines/Nets24.cvn and Nets24.cvn that is there (a
// link that leads nowhere counts), else the built-in image. A source that
// is there but cannot be used is not replaced by the next one: its nets
// stay unloaded and list.problem names the file and why, so that callers
// refuse to run (netsNotLoadedMessage). Returns the number of nets loaded
// by the path taken. Paths are relative to the current folder.
int loadNets(NetList& list);
// The same with a given built-in image (empty: none).
int loadNets(NetList& list, std::span<const unsigned char> builtinImage);

// The one line a tool or the engine library gives when not every net
// loaded: "Only 1 of 9 neural nets loaded : " and the list's problem (the
// file that is wrong and why).
std::string netsNotLoadedMessage(const NetList& list);

}  // namespace corvane
