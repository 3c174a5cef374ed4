// The hash keys, typed in once as constant data. Never change them: the
// opening book file is keyed by hashes made from exactly these values.
#include "board/position.h"

namespace corvane {
namespace {

// Columns: Black man (code 1), White man (2), Black king (5), White king (6).
constexpr u64 keyTable[32][4] = {
    {0x2d4917525fa6b6f1, 0x5b32e1e901f6e1a6, 0x159c17b32d199ac8, 0x64a9fd8b27167c03},  // bit 0
    {0x302831ae0733959a, 0x2373394058e392fd, 0x497253661d06d1c4, 0x42af17322c50f522},  // bit 1
    {0x18952d993ce92980, 0x5de60dc94923b3bf, 0x46838561306b918f, 0x3a844ad1267ce59c},  // bit 2
    {0x0e7146337898c90c, 0x12523fd45aec33a4, 0x60a0188f09acffd9, 0x594261e51e0a3b2b},  // bit 3
    {0x72a73c1862a4abda, 0x50b18dce3bfdd63e, 0x4dc0b2d42d36544a, 0x5f1ea66858dd0d16},  // bit 4
    {0x0a32200b693afe60, 0x347f7897403ab359, 0x4e826a407067da3b, 0x0daac211259e078c},  // bit 5
    {0x5fe7caa764ccefb5, 0x7aa4d59a2ff83823, 0x01f18a9c4f19e171, 0x15ef0da52911609b},  // bit 6
    {0x27e8906d1162c6e0, 0x72fb71344eeda6a6, 0x723addc2107a4941, 0x060eaf0f75473c65},  // bit 7
    {0x0163bdff64e9e23b, 0x1ca6068c3588db78, 0x0469827f5a7b36a7, 0x795ba9321312f95b},  // bit 8
    {0x1b30727b6022cccd, 0x285211f0205c59b4, 0x139dbbe6367df931, 0x4a52caad32fbd9b0},  // bit 9
    {0x79f752237e7c2aa6, 0x49bfe54c5ab67e8d, 0x2d9f48675e9fb6d5, 0x19c23b1874ce5742},  // bit 10
    {0x5ce3c7d54f2318a1, 0x0cdad45a7cf9e127, 0x1b5b720901648e01, 0x4df04a562d32539d},  // bit 11
    {0x4eafe80d4ade331d, 0x65c174994bbb4374, 0x7283b18d73d8548b, 0x19b6cb117a7516f6},  // bit 12
    {0x18eca65c024a3d87, 0x16535e325706a840, 0x015bf06a2c244550, 0x0be121812b979928},  // bit 13
    {0x6a726e9a74b80fcf, 0x3864f450698fd4bd, 0x02dd8ee507535398, 0x3744d10d327f1a14},  // bit 14
    {0x5b9639435270fc19, 0x583a60982571872e, 0x5106bfaf75cdf3a4, 0x3a024d5e178a59fc},  // bit 15
    {0x53dcc2b81cb4ee4e, 0x3ff060bf37b0bf74, 0x2e8dcfcb695743e9, 0x6faa790235ccdaac},  // bit 16
    {0x31c97c5d1984fd5a, 0x3102f87719634db5, 0x7676d5b207e125e6, 0x6004e6bc74dc788d},  // bit 17
    {0x60e633cf07b2da2f, 0x2c9eb9293854f959, 0x68562aed20f794a0, 0x1dc8bdfa720b6efc},  // bit 18
    {0x247c5ea35f4ebcf4, 0x52f8643268c95004, 0x405676927423571c, 0x62d27e3e67a43872},  // bit 19
    {0x72a5246e5186ffe0, 0x363c8a9b12015f5f, 0x5ff32f783b8d5077, 0x50c66f597c4a686a},  // bit 20
    {0x37c86d05443ec6b3, 0x6ef6568d2aeb58d0, 0x3fdbaef827567f68, 0x4b6cd0c048350c02},  // bit 21
    {0x06595c3824103bca, 0x353ba8ef25a21869, 0x10b96b8716876f54, 0x3aa4706c01f5a4c5},  // bit 22
    {0x5f69467443755642, 0x14c73edf03d5a1b6, 0x729cb7a76975f93e, 0x563bdc047a051330},  // bit 23
    {0x2a0e150f2b3fa5a9, 0x2540871e5f149e41, 0x457e99ca63d2452e, 0x61b42e393699acbe},  // bit 24
    {0x161bee2d26e90a26, 0x0ad7b3781c2018d1, 0x664f45474f826ceb, 0x195a68a20588b9a8},  // bit 25
    {0x19f4517f443d5b28, 0x0cce03cb6c5767d9, 0x64747c7458650220, 0x0d40b283581e38a2},  // bit 26
    {0x791f3d494ee7a7f9, 0x367c794e19eb3597, 0x3c8996742f5fcb43, 0x4abb843032d3fc2b},  // bit 27
    {0x1c55ff6e21df3ac2, 0x62af3f0e2fbcf7c7, 0x0ad6d06951d144cd, 0x0c4a401c2c60065a},  // bit 28
    {0x204a088326c0ade9, 0x5105c4ec218c88fa, 0x42254e037cd48daa, 0x754c11ae18123b29},  // bit 29
    {0x5eb60504651563d6, 0x6c33337f085fc0fc, 0x43f70ea55fc5b4f4, 0x47b1db70076304a6},  // bit 30
    {0x167dc8495ae6b772, 0x066d259d10c9d1be, 0x7ee95f9524c2b947, 0x25e6603668143c9e},  // bit 31
};

constexpr int columnOfCode[8] = {-1, 0, 1, -1, -1, 2, 3, -1};

// Spreads the table over all eight piece codes (unused codes get 0) so that
// the hot path indexes by piece code directly.
struct KeysByCode {
    u64 v[32][8] = {};
    constexpr KeysByCode() {
        for (int bit = 0; bit < 32; ++bit)
            for (int code = 0; code < 8; ++code)
                if (columnOfCode[code] >= 0) v[bit][code] = keyTable[bit][columnOfCode[code]];
    }
};
constexpr KeysByCode keysByCode;

}  // namespace

constinit const u64 (&hashKeys)[32][8] = keysByCode.v;

}  // namespace corvane
