// Text operations on 1.6 MB of double-byte text against the same operations on ASCII text of the
// same shape: pieces of the same byte lengths between two-byte delimiters ("，" in code page 936
// against ", "), so both texts give the same number of matches and pieces. In the double-byte
// text every byte is 0x80 or above, so the run of double-byte characters before any position
// reaches back to the text's beginning: an operation that walked back over it after each match
// would take time quadratic in the text, one that carries the boundary forward stays linear.
// Prints Markdown table rows: benchmark | double-byte | ASCII | ratio (double-byte/ASCII time).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/processor_time.h"
#include "harvest/page_decoding.h"
#include "text/text.h"

namespace {

constexpr std::size_t kTextBytes = 1600000;
constexpr int kRuns = 7;
constexpr int kWords = 4000;  // distinct pieces, so JoinDistinct meets many repeats

std::uint64_t Next(std::uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

struct Texts {
    std::string doubleByte;
    std::string ascii;
};

// Words of 2 to 12 characters from the first level of GB 2312, and ASCII words of the same byte
// lengths, joined by the delimiter of their kind in the same order.
Texts MakeTexts(std::string_view doubleByteDelimiter, std::string_view asciiDelimiter) {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    std::vector<std::string> chinese, latin;
    for (int w = 0; w < kWords; ++w) {
        std::string c, a;
        for (std::uint64_t n = 2 + Next(state) % 11; n > 0; --n) {
            c += static_cast<char>(0xB0 + Next(state) % 0x27);  // lead B0..D6
            c += static_cast<char>(0xA1 + Next(state) % 0x5E);  // trail A1..FE
            a += static_cast<char>('a' + Next(state) % 26);
            a += static_cast<char>('A' + Next(state) % 26);
        }
        chinese.push_back(c);
        latin.push_back(a);
    }
    Texts texts;
    while (texts.doubleByte.size() < kTextBytes) {
        const std::size_t w = Next(state) % kWords;
        texts.doubleByte += chinese[w];
        texts.doubleByte += doubleByteDelimiter;
        texts.ascii += latin[w];
        texts.ascii += asciiDelimiter;
    }
    return texts;
}

// A header block of about the same size whose only Content-Type line comes first, so the lookup
// reads the whole block: lines of text of either kind between lines that nearly match.
std::string HeaderBlock(const std::string& text) {
    std::string block = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gbk\r\n";
    for (std::size_t at = 0; at < text.size(); at += 200) {
        block += "X-Content-Type-Options: nosniff\r\nX-Note: ";
        block += text.substr(at, 200);
        block += "\r\n";
    }
    return block + "\r\n";
}

volatile std::size_t sink;

// Runs one operation over both texts; both must give results of the same size (the texts have
// the same shape), or the comparison would not be of the same work.
template <typename Operation>
void Row(const char* name, const Texts& texts, Operation operation) {
    const std::size_t doubleByteSize = operation(texts.doubleByte);
    const std::size_t asciiSize = operation(texts.ascii);
    if (doubleByteSize != asciiSize) {
        std::fprintf(stderr, "%s: %zu against %zu\n", name, doubleByteSize, asciiSize);
        std::exit(1);
    }
    const auto [doubleByte, ascii] = qm::bench::PairedMedianSeconds(
        kRuns, [&] { sink = operation(texts.doubleByte); }, [&] { sink = operation(texts.ascii); });
    std::printf("| %s, %.1f MB double-byte text vs ASCII | %.2f ms | %.2f ms | %.2f |\n", name,
                static_cast<double>(texts.doubleByte.size()) / 1e6, doubleByte * 1000, ascii * 1000,
                doubleByte / ascii);
}

}  // namespace

int main() {
    const Texts comma = MakeTexts("\xA3\xAC", ", ");
    const Texts cookies = MakeTexts("; ", "; ");
    const std::size_t pieces = qm::SplitText(comma.doubleByte, "\xA3\xAC").size();
    std::fprintf(stderr, "%zu pieces of %zu bytes\n", pieces, comma.doubleByte.size());

    // The delimiter of the text at hand: its last two bytes.
    const auto delimiter = [](const std::string& t) {
        return std::string_view(t).substr(t.size() - 2);
    };
    Row("SplitText", comma,
        [&](const std::string& t) { return qm::SplitText(t, delimiter(t)).size(); });
    Row("ReplaceSubtext", comma, [&](const std::string& t) {
        return qm::ReplaceSubtext(t, delimiter(t), {.replacement = "\n"}).size();
    });
    Row("ReplaceSubtext ignoring case", comma, [&](const std::string& t) {
        return qm::ReplaceSubtext(t, delimiter(t), {.replacement = "\n", .caseSensitive = false})
            .size();
    });
    Row("FindText loop with a start (TextCursor)", comma, [&](const std::string& t) {
        const std::string_view d = delimiter(t);
        qm::TextCursor cursor;
        std::size_t found = 0;
        for (int at = qm::FindText(t, d, 1, false, cursor); at != -1;
             at = qm::FindText(t, d, at + 2, false, cursor))
            ++found;
        return found;
    });
    Row("JoinDistinct (\"; \")", cookies,
        [](const std::string& t) { return qm::JoinDistinct(t, "; ").size(); });
    const Texts headers{HeaderBlock(comma.doubleByte), HeaderBlock(comma.ascii)};
    Row("Header charset lookup, Content-Type line first", headers,
        [](const std::string& t) { return qm::DeclaredCharset(t, "") == "gbk" ? t.size() : 0; });
    return 0;
}
