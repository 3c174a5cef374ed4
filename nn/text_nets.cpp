// Reading the text nets: the size configuration and the weights files.
#include "nn/text_nets.h"

#include "base/decimal_text.h"
#include "base/file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

namespace {

// The six characters C's isspace accepts in the "C" locale, compared directly so that neither the
// current locale nor a negative char value plays a part.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one "%63s %d" pair at pos, as the C library's scanner would, except
// that an integer too large for int is saturated instead of undefined.
bool readPair(std::string_view text, std::size_t& pos, std::string& word, int& value) {
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    if (pos >= text.size()) return false;
    const std::size_t start = pos;
    while (pos < text.size() && !isSpace(text[pos]) && pos - start < 63) ++pos;
    // A word of more than 63 characters is cut here and its rest stays in the text. After 63
    // letters of a 70-letter word the next character is a letter where the number should start, so
    // the pair fails and the configuration ends there.
    word.assign(text.substr(start, pos - start));
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    bool negative = false;
    // The sign is stepped over whichever it is, but only '-' sets negative. A sign without a digit
    // behind it fails the next check; value is then still untouched, though pos and word have
    // already moved.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    if (pos >= text.size() || !isDigit(text[pos])) return false;
    long long magnitude = 0;
    // Capping at 2^40 after each digit keeps the next step, at most 10 * 2^40 + 9, far inside long
    // long however many digits follow. The cap is still well above INT_MAX, so "99999999999999"
    // ends as 2147483647 after the clamp below.
    for (; pos < text.size() && isDigit(text[pos]); ++pos)
        magnitude = std::min<long long>(magnitude * 10 + (text[pos] - '0'), 1LL << 40);
    const long long signedValue = negative ? -magnitude : magnitude;
    value = static_cast<int>(std::clamp<long long>(signedValue, INT_MIN, INT_MAX));
    return true;
}

// Reads a file line by line, lines of any length and any bytes.
class LineReader {
public:
    explicit LineReader(std::FILE* file) : file_(file) {}

    // The next line without its line feed; false at the end of the file.
    bool next(std::string& line) {
        line.clear();
        bool any = false;
        for (;;) {
            if (at_ == size_) {
                size_ = std::fread(buffer_, 1, sizeof buffer_, file_);
                at_ = 0;
                // A read of 0 bytes ends the file, and any tells whether a last line without a
                // line feed was being gathered. "a\nb" gives "a", "b", then false; "a\n" gives
                // "a", then false, with no extra empty line.
                if (size_ == 0) return any;
            }
            any = true;
            const char* start = buffer_ + at_;
            // The search goes by length and not by a terminating zero, so zero bytes inside a line
            // are kept.
            const void* feed = std::memchr(start, '\n', size_ - at_);
            if (feed) {
                const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(feed) - start);
                line.append(start, n);
                at_ += n + 1;
                return true;
            }
            // The buffer ran out before the line did: its part is kept and the loop refills, so a
            // line may span several buffers.
            line.append(start, size_ - at_);
            at_ = size_;
        }
    }

private:
    std::FILE* file_;
    char buffer_[65536];
    std::size_t at_ = 0;
    std::size_t size_ = 0;
};

// The decimal number a token begins with ('.' as the decimal mark in every
// locale), 0 when it begins with none.
double tokenValue(const char* first, const char* last) {
    std::size_t used = 0;
    const double value = readDecimalPrefix(std::string_view(first, static_cast<std::size_t>(last - first)), used);
    return used ? value : 0.0;
}

// Appends the line's values to values until it holds limit values.
void collectValues(const std::string& line, std::vector<double>& values, std::size_t limit) {
    const std::size_t n = line.size();
    std::size_t j = 0;
    // Numbers are taken wherever a digit stands, even inside a word: "fc1 [0.5 -2]" gives 1, 0.5
    // and -2. Once limit is reached, the rest of the line is ignored.
    while (j < n && values.size() < limit) {
        const char c = line[j];
        if (isDigit(c) || (c == '-' && j + 1 < n && isDigit(line[j + 1]))) {
            // The first character is a digit or '-', neither of which ends a token, so end passes
            // j and the loop always advances.
            std::size_t end = j;
            while (end < n && line[end] != ' ' && line[end] != '[' && line[end] != ']') ++end;
            values.push_back(tokenValue(line.data() + j, line.data() + end));
            j = end;
        } else {
            ++j;
        }
    }
}

}  // namespace

TextNetsConfig parseTextNetsConfig(std::string_view text) {
    TextNetsConfig config;
    PerspectiveSizes& s = config.sizes;
    std::size_t pos = 0;
    std::string word;
    int value = 0;
    // Later pairs overwrite earlier ones: "hidden 40 hidden_mid 48" gives 40, 48, 40, while the
    // reverse order gives 40 for all three. Sizes are stored unchecked here; loadTextNets tests
    // them before building anything.
    while (readPair(text, pos, word, value)) {
        if (word == "noking")
            s.firstHalf[0] = value;
        else if (word == "mid")
            s.firstHalf[1] = value;
        else if (word == "end")
            s.firstHalf[2] = value;
        else if (word == "hidden")
            s.secondHidden[0] = s.secondHidden[1] = s.secondHidden[2] = value;
        else if (word == "hidden_noking")
            s.secondHidden[0] = value;
        else if (word == "hidden_mid")
            s.secondHidden[1] = value;
        else if (word == "hidden_end")
            s.secondHidden[2] = value;
        else if (word == "int8")
            config.int8Hidden = value != 0;
        else if (word == "int8_grid")
            config.int8FineGrid = value == 64;
    }
    return config;
}

i16 textWeightValue(double value) {
    // Truncation goes toward zero on both sides: 0.01 becomes 2.56 and then 2, -0.01 becomes -2.
    const double scaled = std::trunc(value * 256.0);
    // Written as a negated "less than" so that NaN, which fails every comparison, lands here too
    // and becomes 0. Large values saturate: 200 * 256 = 51200 is stored as 32767. The cast at the
    // end thus sees only values that fit, as converting others would be undefined.
    if (!(scaled < 32767.0)) return scaled != scaled ? i16{0} : i16{32767};
    // The lower bound mirrors the upper one, so -128, which scales to -32768, is stored as -32767.
    if (scaled < -32767.0) return -32767;
    return static_cast<i16>(scaled);
}

bool loadTextNetWeights(Net& net, const char* path, std::string* why) {
    // The + 1 counts a layer's biases as one more row of inputs: 3 inputs and 2 outputs need (3 +
    // 1) * 2 = 8 values, 6 weights and 2 biases.
    std::size_t needed = 0;
    for (int k = 0; k < net.layerCount; ++k)
        needed += std::size_t(net.layers[k].inputs + 1) * net.layers[k].outputs;
    // A weight is written in at most a few dozen characters; the bound keeps
    // a device or a runaway file from being read at all.
    const std::size_t maxBytes = needed * 64 + 64 * 1024;
    if (const ReadStatus status = checkRegularFile(path, maxBytes); status != ReadStatus::Read) {
        if (why) *why = readProblemText(status, maxBytes);
        return false;
    }
    File file(path, "r");
    if (!file) {
        if (why) *why = "cannot be opened";
        return false;
    }
    std::vector<double> values;
    values.reserve(needed);
    std::string line;
    // The reader carries its 64 KB buffer inside itself, so it is put on the heap and not on the
    // stack.
    auto lines = std::make_unique<LineReader>(file.get());
    // Reading stops as soon as enough values are held; whatever follows in the file is not looked
    // at.
    while (values.size() < needed && lines->next(line))
        if (line.find("Layer") == std::string::npos) collectValues(line, values, needed);
    // The reader still holds the raw file pointer, so it must not be asked for another line after
    // this.
    file = File();
    // Nothing has been stored in the net up to here, so a file with too few values leaves its
    // weights as they were.
    if (values.size() < needed) {
        if (why)
            *why = "holds " + std::to_string(values.size()) + " of the " + std::to_string(needed) +
                   " values the net needs";
        return false;
    }

    // One index runs through all layers in file order. With 3 inputs and 2 outputs, values 0 and 1
    // are the weights of input 0, 2 to 5 those of inputs 1 and 2, and 6 and 7 the biases. It
    // cannot pass the end, since needed was summed over the same layers.
    std::size_t at = 0;
    for (int k = 0; k < net.layerCount; ++k) {
        const NetLayer& layer = net.layers[k];
        for (u32 i = 0; i < layer.inputs; ++i)
            for (u32 o = 0; o < layer.outputs; ++o) net.weight(k, i, o) = textWeightValue(values[at++]);
        i16* bias = net.layerBiases(k);
        for (u32 o = 0; o < layer.outputs; ++o) bias[o] = textWeightValue(values[at++]);
    }
    // Must follow the loop, when the biases of every layer have their final values.
    net.refreshAllBias32();
    return true;
}

int loadTextNets(NetList& list, std::string_view configText) {
    const TextNetsConfig parsed = parseTextNetsConfig(configText);
    // Both flags are taken over even when the sizes are refused below.
    list.int8HiddenFlag = parsed.int8Hidden;
    list.int8FineGrid = parsed.int8FineGrid;

    list.nets.resize(1);
    const bool buildable = validPerspectiveSizes(parsed.sizes);
    createPerspectiveNets(list, buildable ? parsed.sizes : BuiltinNetSizes);

    list.problem.clear();
    if (!buildable)
        list.problem = "NN/CheckersPerspective.txt gives net sizes that cannot be built (noking, mid, end : 1 to " +
                       std::to_string(MaxHalfSize) + "; hidden : 1 to " + std::to_string(MaxLayerOutputs) + ")";
    int loaded = 0;
    for (int i = 0; i < list.size(); ++i) {
        Net& net = list[i];
        std::string why;
        // With refused sizes, nets after the first are not even tried, as their files would be
        // read against the built-in sizes. Their why stays empty, but list.problem already holds
        // the size message, so no empty reason is reported.
        net.loaded = (i == 0 || buildable) && loadTextNetWeights(net, net.weightsPath.c_str(), &why);
        loaded += net.loaded ? 1 : 0;
        if (!net.loaded && list.problem.empty())
            list.problem = net.weightsPath + " " + why +
                           " (NN/CheckersPerspective.txt is there, so the nets are read from NN/)";
    }
    return loaded;
}

}  // namespace corvane
