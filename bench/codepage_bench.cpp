// Code-page conversion speed against plain glibc iconv on the same data: a page-like mix of
// Chinese text (code page 936), ASCII markup, addresses and digit runs, generated in memory.
// Prints Markdown table rows: benchmark | ours | peer | ratio (ours/peer time).
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "text/codepage.h"

namespace {

constexpr std::size_t kCorpusBytes = 64u << 20;
constexpr std::size_t kPageBytes = 96u << 10;  // a forum page is around this size
constexpr int kRuns = 5;

std::uint64_t Next(std::uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// Chinese runs from the first level of GB 2312 (every pair assigned), markup, addresses and
// digits, so that plain iconv converts it without an error.
std::string MakeCorpus() {
    static const char* const kAscii[] = {
        "<div class=\"d_post_content j_d_post_content\">",
        "</div>\r\n",
        " qq:",
        "12345678901",
        "abc.def_1@example.com",
        "<br>",
        "http://tieba.example.com/p/123?pn=2",
        "  ",
        "2024-05-01",
    };
    std::string corpus;
    corpus.reserve(kCorpusBytes + 256);
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    while (corpus.size() < kCorpusBytes) {
        const std::size_t characters = 4 + Next(state) % 40;
        for (std::size_t i = 0; i < characters; ++i) {
            const unsigned lead = 0xB0 + static_cast<unsigned>(Next(state) % 0x27);   // B0..D6
            const unsigned trail = 0xA1 + static_cast<unsigned>(Next(state) % 0x5E);  // A1..FE
            corpus += static_cast<char>(lead);
            corpus += static_cast<char>(trail);
        }
        corpus += kAscii[Next(state) % std::size(kAscii)];
    }
    return corpus;
}

// Converts all of `in` with iconv; the output goes to a buffer that is always large enough.
std::size_t IconvAll(const char* to, const char* from, const void* in, std::size_t inBytes) {
    static std::vector<char> out;
    out.resize(inBytes * 4 + 16);
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) std::abort();
    char* inPtr = const_cast<char*>(static_cast<const char*>(in));
    char* outPtr = out.data();
    std::size_t inLeft = inBytes;
    std::size_t outLeft = out.size();
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
        std::fprintf(stderr, "iconv %s -> %s failed\n", from, to);
        std::abort();
    }
    iconv_close(cd);
    return out.size() - outLeft;
}

// The corpus cut into pages of about kPageBytes, never inside a double-byte character.
std::vector<std::string_view> Pages(const std::string& corpus) {
    std::vector<std::string_view> pages;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < corpus.size()) {
        at += static_cast<unsigned char>(corpus[at]) >= 0x80 ? 2 : 1;
        if (at - start >= kPageBytes || at >= corpus.size()) {
            pages.push_back(std::string_view(corpus).substr(start, at - start));
            start = at;
        }
    }
    return pages;
}

// Median processor time (user + system, so page faults count) of kRuns calls, in seconds.
// Processor time rather than wall time: the benchmark often shares a small machine.
template <typename Work>
double MedianSeconds(Work work) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const std::clock_t start = std::clock();
        work();
        times.push_back(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Row(const char* name, std::size_t bytes, double ours, double peer, const char* peerName) {
    const double megabytes = static_cast<double>(bytes) / 1e6;
    std::printf("| %s | %.0f MB/s | %s %.0f MB/s | %.2f |\n", name, megabytes / ours, peerName,
                megabytes / peer, ours / peer);
}

volatile std::size_t sink;  // keeps results alive so no conversion is optimised away

}  // namespace

int main() {
    const std::string corpus = MakeCorpus();
    const std::u16string utf16 = qm::ToUtf16(corpus);
    const std::string utf8 = [&] {
        std::string converted(corpus.size() * 2, '\0');
        converted.resize(IconvAll("UTF-8", "CP936", corpus.data(), corpus.size()));
        return converted;
    }();
    if (qm::FromUtf16(utf16) != corpus) {
        std::fprintf(stderr, "round trip differs\n");
        return 1;
    }

    const double toUtf16 = MedianSeconds([&] { sink = qm::ToUtf16(corpus).size(); });
    const double toUtf16Peer =
        MedianSeconds([&] { sink = IconvAll("UTF-16LE", "CP936", corpus.data(), corpus.size()); });
    Row("ToUtf16, 64 MB code page 936 page text", corpus.size(), toUtf16, toUtf16Peer, "iconv");

    const std::vector<std::string_view> pageTexts = Pages(corpus);
    const double pages = MedianSeconds([&] {
        for (std::string_view page : pageTexts) sink = qm::ToUtf16(page).size();
    });
    const double pagesPeer = MedianSeconds([&] {
        for (std::string_view page : pageTexts) {
            sink = IconvAll("UTF-16LE", "CP936", page.data(), page.size());
        }
    });
    Row("ToUtf16, same text as 96 KB pages", corpus.size(), pages, pagesPeer, "iconv");

    const double fromUtf16 = MedianSeconds([&] { sink = qm::FromUtf16(utf16).size(); });
    const double fromUtf16Peer = MedianSeconds(
        [&] { sink = IconvAll("CP936", "UTF-16LE", utf16.data(), utf16.size() * 2); });
    Row("FromUtf16, same text (size counted in code page bytes)", corpus.size(), fromUtf16,
        fromUtf16Peer, "iconv");

    const double fromUtf8 = MedianSeconds([&] { sink = qm::Utf8ToUtf16(utf8).size(); });
    const double fromUtf8Peer =
        MedianSeconds([&] { sink = IconvAll("UTF-16LE", "UTF-8", utf8.data(), utf8.size()); });
    Row("Utf8ToUtf16, same text as UTF-8", utf8.size(), fromUtf8, fromUtf8Peer, "iconv");
    return 0;
}
