// The container entries' compression stages, both directions.
#include "egdb/codec.h"

#include <algorithm>
#include <cstring>

namespace corvane {
namespace {

// ---- Arithmetic coder -----------------------------------------------------

constexpr int EndSymbol = 257;
constexpr int MaxFrequency = 16383;
constexpr int Half = 0x8000;
constexpr int FirstQuarter = 0x4000;
constexpr int ThirdQuarter = 0xC000;

// Symbol numbers 1..256 stand for bytes through indexToChar, kept so that
// frequent symbols have low numbers; cumFreq[0] is the total.
struct ArithmeticModel {
    int freq[258];
    int cumFreq[258];
    u8 indexToChar[258];
    int charToIndex[256];

    ArithmeticModel() {
        for (int c = 0; c < 256; ++c) {
            charToIndex[c] = c + 1;
            indexToChar[c + 1] = static_cast<u8>(c);
        }
        indexToChar[0] = indexToChar[257] = 0;
        for (int s = 0; s <= 257; ++s) {
            freq[s] = 1;
            cumFreq[s] = 257 - s;
        }
        freq[0] = 0;
    }

    void update(int symbol) {
        if (cumFreq[0] == MaxFrequency) {
            int total = 0;
            for (int s = 257; s >= 0; --s) {
                freq[s] = (freq[s] + 1) / 2;
                cumFreq[s] = total;
                total += freq[s];
            }
        }
        int i = symbol;
        while (freq[i] == freq[i - 1]) --i;
        if (i < symbol) {
            const u8 ci = indexToChar[i];
            const u8 cs = indexToChar[symbol];
            indexToChar[i] = cs;
            indexToChar[symbol] = ci;
            charToIndex[ci] = symbol;
            charToIndex[cs] = i;
        }
        ++freq[i];
        while (i > 0) ++cumFreq[--i];
    }
};

struct BitWriter {
    std::vector<u8> bytes;
    u32 buffer = 0;
    int bits = 0;
    long pending = 0;  // opposite bits owed after the next decided bit

    void put(int bit) {
        buffer |= u32(bit) << bits;
        if (++bits == 8) {
            bytes.push_back(static_cast<u8>(buffer));
            buffer = 0;
            bits = 0;
        }
    }
    void putWithPending(int bit) {
        put(bit);
        for (; pending > 0; --pending) put(!bit);
    }
    // The last byte goes out whether or not it holds any bits.
    void flush() {
        bytes.push_back(static_cast<u8>(buffer));
        buffer = 0;
        bits = 0;
    }
};

// ---- Burrows-Wheeler helpers ------------------------------------------------

inline u32 readBigEndian(const u8* p) {
    return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]);
}
inline void writeBigEndian(std::vector<u8>& out, u32 v) {
    out.push_back(static_cast<u8>(v >> 24));
    out.push_back(static_cast<u8>(v >> 16));
    out.push_back(static_cast<u8>(v >> 8));
    out.push_back(static_cast<u8>(v));
}

constexpr int MarkerSymbol = 256;
constexpr u8 MarkerByte = 63;

}  // namespace

// ---- Decoding -----------------------------------------------------------------

bool arithmeticDecode(std::span<const u8> in, std::span<u8> out, std::size_t& outLength) {
    outLength = 0;
    ArithmeticModel model;
    std::size_t bytePos = 0;
    int bitPos = 0;
    auto nextBit = [&]() -> int {
        if (bytePos >= in.size()) return 0;  // past the end: zeros
        const int bit = (in[bytePos] >> bitPos) & 1;
        if (++bitPos == 8) {
            bitPos = 0;
            ++bytePos;
        }
        return bit;
    };

    int value = 0;
    for (int k = 0; k < 16; ++k) value = 2 * value + nextBit();
    int low = 0;
    int high = 0xFFFF;
    // The last byte decoded is held back: the stream's final byte is the
    // writer's extra byte and not part of the output.
    bool holding = false;
    u8 held = 0;
    std::size_t written = 0;
    for (;;) {
        const int range = high - low + 1;
        const int cum = ((value - low + 1) * model.cumFreq[0] - 1) / range;
        int symbol = 1;
        while (symbol <= EndSymbol && model.cumFreq[symbol] > cum) ++symbol;
        if (symbol > EndSymbol || cum < 0) return false;  // cannot happen for low <= value <= high
        high = low + (range * model.cumFreq[symbol - 1]) / model.cumFreq[0] - 1;
        low = low + (range * model.cumFreq[symbol]) / model.cumFreq[0];
        for (;;) {
            if (high < Half) {
            } else if (low >= Half) {
                value -= Half;
                low -= Half;
                high -= Half;
            } else if (low >= FirstQuarter && high < ThirdQuarter) {
                value -= FirstQuarter;
                low -= FirstQuarter;
                high -= FirstQuarter;
            } else {
                break;
            }
            low = 2 * low;
            high = 2 * high + 1;
            value = 2 * value + nextBit();
        }
        if (symbol == EndSymbol) break;
        if (holding) {
            if (written >= out.size()) return false;
            out[written++] = held;
        }
        held = model.indexToChar[symbol];
        holding = true;
        model.update(symbol);
    }
    if (!holding) return false;  // not even the extra byte: a broken stream
    outLength = written;
    return true;
}

bool runLengthDecode(std::span<const u8> in, std::span<u8> out, std::size_t& outLength) {
    outLength = 0;
    std::size_t o = 0;
    int p2 = 1;
    int p1 = 0;
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n;) {
        const u8 c = in[i++];
        if (o >= out.size()) return false;
        out[o++] = c;
        if (c == p1 && c == p2 && i < n) {
            for (;;) {
                if (i >= n) return false;  // a count promised but missing
                const std::size_t k = in[i++];
                if (k > out.size() - o) return false;
                std::memset(out.data() + o, c, k);
                o += k;
                if (k != 255) break;
            }
        }
        p2 = p1;
        p1 = c;
    }
    outLength = o;
    return true;
}

bool inverseMoveToFront(std::span<const u8> in, std::span<u8> out) {
    if (out.size() < in.size()) return false;
    u8 list[256];
    for (int k = 0; k < 256; ++k) list[k] = static_cast<u8>(k);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const int k = in[i];
        const u8 c = list[k];
        std::memmove(list + 1, list, static_cast<std::size_t>(k));
        list[0] = c;
        out[i] = c;
    }
    return true;
}

bool inverseBwt(std::span<const u8> in, std::span<u8> out, std::size_t& outLength, std::span<u32> work) {
    outLength = 0;
    if (in.size() < 4) return false;
    const u32 n = readBigEndian(in.data());
    if (n == 0 || n > 0x7fffffffu) return true;  // an empty block
    // n bytes of text, n + 1 symbols of L (one is the marker), two rows.
    if (in.size() < 13 || in.size() - 13 != n) return false;
    if (n > out.size() || std::size_t(n) + 1 > work.size()) return false;
    const u8* last = in.data() + 4;
    const u32 symbols = n + 1;
    const u32 start = readBigEndian(in.data() + 4 + symbols);
    const u32 markerPos = readBigEndian(in.data() + 8 + symbols);
    if (start >= symbols || markerPos >= symbols) return false;

    u32 count[257] = {};
    for (u32 j = 0; j < symbols; ++j) ++count[j == markerPos ? MarkerSymbol : last[j]];
    u32 first[257];
    u32 total = 0;
    for (int s = 0; s < 257; ++s) {
        first[s] = total;
        total += count[s];
    }
    // next[i] is the row of the rotation that starts one symbol after row
    // i's (low 24 bits) together with the byte L[i] (high 8 bits), so a
    // step of the walk is one memory access. The walk is a chain of cache
    // misses; to overlap them, the text's second half is produced by walking
    // backwards at the same time: prev (the inverse of next) leads from the
    // last row, the rotation that starts with the marker, through the text
    // from its end. Both walks must meet in the middle row; if a broken block
    // makes them miss each other, the second half is redone forwards, so the
    // output is always what the forward walk alone gives.
    if (symbols > (1u << 24)) return false;
    u32* next = work.data();
    u32* prev = work.size() >= 2 * std::size_t(symbols) ? work.data() + symbols : nullptr;
    for (u32 j = 0; j < symbols; ++j) {
        const u32 row = first[j == markerPos ? MarkerSymbol : last[j]]++;
        next[row] = j;
        if (prev) prev[j] = row;
    }
    for (u32 j = 0; j < symbols; ++j) next[j] |= u32(last[j]) << 24;
    const u32 half = prev ? n / 2 : n;
    u32 i = start;
    u32 back = n;  // the row of the rotation that starts with the marker
    u32 k = 0;
    if (prev) {
        for (u32 b = n; k < half; ++k) {
            const u32 v = next[i];
            out[k] = static_cast<u8>(v >> 24);
            i = v & 0xffffffu;
            --b;
            out[b] = last[back];
            back = prev[back];
        }
        // The backward walk wrote n - half bytes when n is odd: one more.
        for (u32 b = n - half; b-- > half;) {
            out[b] = last[back];
            back = prev[back];
        }
        if ((next[back] & 0xffffffu) == i) k = n;  // the walks met
    }
    for (; k < n; ++k) {
        const u32 v = next[i];
        out[k] = static_cast<u8>(v >> 24);
        i = v & 0xffffffu;
    }
    outLength = n;
    return true;
}

bool decodeDbEntry(std::span<const u8> data, std::span<u8> out, DbDecodeBuffers& buffers,
                   DbStageSizes* sizes) {
    const std::span<u8> a(buffers.a.get(), DbStageLimit);
    const std::span<u8> b(buffers.b.get(), DbStageLimit);
    const std::span<u32> next(buffers.next.get(), 2 * DbStageLimit);
    DbStageSizes s;
    s.compressed = data.size();
    std::size_t length = 0;
    if (!arithmeticDecode(data, b, s.afterArithmetic)) return false;
    if (!runLengthDecode(b.first(s.afterArithmetic), a, s.afterRunLength)) return false;
    if (!inverseMoveToFront(a.first(s.afterRunLength), b)) return false;
    if (!inverseBwt(b.first(s.afterRunLength), a, s.bwtLength, next)) return false;
    if (!runLengthDecode(a.first(s.bwtLength), b, length)) return false;
    if (length > out.size()) return false;
    std::memcpy(out.data(), b.data(), length);
    s.table = length;
    if (sizes) *sizes = s;
    return true;
}

// ---- Encoding -----------------------------------------------------------------

std::vector<u8> runLengthEncode(std::span<const u8> in) {
    std::vector<u8> out;
    out.reserve(in.size());
    int p2 = 1;
    int p1 = 0;
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n;) {
        const u8 c = in[i++];
        out.push_back(c);
        if (c == p1 && c == p2 && i < n) {
            std::size_t k = 0;
            while (i < n && in[i] == c) {
                ++k;
                ++i;
            }
            for (; k >= 255; k -= 255) out.push_back(255);
            out.push_back(static_cast<u8>(k));
        }
        p2 = p1;
        p1 = c;
    }
    return out;
}

std::vector<u32> sortRotations(std::span<const u16> s, int alphabet) {
    const u32 n = static_cast<u32>(s.size());
    std::vector<u32> p(n), pn(n), c(n), cn(n);
    std::vector<u32> count(std::max<u32>(static_cast<u32>(alphabet), n) + 1, 0);
    if (n == 0) return p;
    for (u32 i = 0; i < n; ++i) ++count[s[i]];
    for (int k = 1; k < alphabet; ++k) count[k] += count[k - 1];
    for (u32 i = n; i-- > 0;) p[--count[s[i]]] = i;
    u32 classes = 1;
    c[p[0]] = 0;
    for (u32 i = 1; i < n; ++i) {
        if (s[p[i]] != s[p[i - 1]]) ++classes;
        c[p[i]] = classes - 1;
    }
    // Each round sorts by the first 2h symbols: rotations are already in
    // order of their second halves (p shifted by h), so one stable counting
    // sort by the first half's class finishes the round.
    for (u32 h = 1; classes < n && h < n; h *= 2) {
        for (u32 i = 0; i < n; ++i) pn[i] = p[i] >= h ? p[i] - h : p[i] + n - h;
        std::fill(count.begin(), count.begin() + classes + 1, 0);
        for (u32 i = 0; i < n; ++i) ++count[c[pn[i]]];
        for (u32 k = 1; k < classes; ++k) count[k] += count[k - 1];
        for (u32 i = n; i-- > 0;) p[--count[c[pn[i]]]] = pn[i];
        cn[p[0]] = 0;
        classes = 1;
        for (u32 i = 1; i < n; ++i) {
            const u32 a = p[i], b = p[i - 1];
            const u32 a2 = a + h < n ? a + h : a + h - n;
            const u32 b2 = b + h < n ? b + h : b + h - n;
            if (c[a] != c[b] || c[a2] != c[b2]) ++classes;
            cn[a] = classes - 1;
        }
        c.swap(cn);
    }
    return p;
}

std::vector<u8> bwtEncode(std::span<const u8> in) {
    const u32 n = static_cast<u32>(in.size());
    std::vector<u16> symbols(in.begin(), in.end());
    symbols.push_back(MarkerSymbol);
    const std::vector<u32> rows = sortRotations(symbols, 257);
    std::vector<u8> out;
    out.reserve(n + 13);
    writeBigEndian(out, n);
    u32 start = 0;
    u32 markerPos = 0;
    for (u32 row = 0; row <= n; ++row) {
        const u32 r = rows[row];
        if (r == 0) {
            markerPos = row;
            out.push_back(MarkerByte);
        } else {
            out.push_back(in[r - 1]);
        }
        if (r == 1 % (n + 1)) start = row;
    }
    writeBigEndian(out, start);
    writeBigEndian(out, markerPos);
    return out;
}

std::vector<u8> moveToFrontEncode(std::span<const u8> in) {
    std::vector<u8> out(in.size());
    u8 list[256];
    for (int k = 0; k < 256; ++k) list[k] = static_cast<u8>(k);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const u8 c = in[i];
        int k = 0;
        while (list[k] != c) ++k;
        std::memmove(list + 1, list, static_cast<std::size_t>(k));
        list[0] = c;
        out[i] = static_cast<u8>(k);
    }
    return out;
}

std::vector<u8> arithmeticEncode(std::span<const u8> in, u8 extraByte) {
    ArithmeticModel model;
    BitWriter w;
    w.bytes.reserve(in.size() / 2 + 16);
    int low = 0;
    int high = 0xFFFF;
    auto encode = [&](int symbol) {
        const int range = high - low + 1;
        high = low + (range * model.cumFreq[symbol - 1]) / model.cumFreq[0] - 1;
        low = low + (range * model.cumFreq[symbol]) / model.cumFreq[0];
        for (;;) {
            if (high < Half) {
                w.putWithPending(0);
            } else if (low >= Half) {
                w.putWithPending(1);
                low -= Half;
                high -= Half;
            } else if (low >= FirstQuarter && high < ThirdQuarter) {
                ++w.pending;
                low -= FirstQuarter;
                high -= FirstQuarter;
            } else {
                break;
            }
            low = 2 * low;
            high = 2 * high + 1;
        }
    };
    auto encodeByte = [&](u8 c) {
        const int symbol = model.charToIndex[c];
        encode(symbol);
        model.update(symbol);
    };
    for (u8 c : in) encodeByte(c);
    encodeByte(extraByte);
    encode(EndSymbol);
    // Two more bits pick a quarter inside the final interval.
    ++w.pending;
    w.putWithPending(low < FirstQuarter ? 0 : 1);
    w.flush();
    return std::move(w.bytes);
}

std::vector<u8> encodeDbEntry(std::span<const u8> table, DbStageSizes* sizes) {
    const std::vector<u8> runs = runLengthEncode(table);
    const std::vector<u8> block = bwtEncode(runs);
    const std::vector<u8> ranks = moveToFrontEncode(block);
    const std::vector<u8> packed = runLengthEncode(ranks);
    std::vector<u8> out = arithmeticEncode(packed, ArithmeticExtraByte);
    if (sizes) {
        sizes->compressed = out.size();
        sizes->afterArithmetic = packed.size();
        sizes->afterRunLength = block.size();
        sizes->bwtLength = runs.size();
        sizes->table = table.size();
    }
    return out;
}

}  // namespace corvane
