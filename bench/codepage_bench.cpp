// Code-page conversion speed against plain glibc iconv on the same data: a page-like mix of
// Chinese text (code page 936), ASCII markup, addresses and digit runs, generated in memory.
// Symmetric: both sides read the same input already in memory, both hand back a fresh string
// in the same way, and both results are checked equal before anything is timed.
// Prints Markdown table rows: benchmark | ours | peer | ratio (ours/peer time).
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/processor_time.h"
#include "text/codepage.h"
#include "text/huge_pages.h"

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

// One glibc iconv conversion, opened once before the timing. Convert() hands back its result
// the way ours do: a fresh string with room reserved by the same ReserveOutput, filled through
// a small buffer whose contents are appended, so both sides pay for the same output memory.
class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) std::abort();
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    template <typename Char>
    std::basic_string<Char> Convert(const void* in, std::size_t inBytes, std::size_t room) {
        alignas(8) char buffer[16384];
        std::basic_string<Char> result;
        qm::ReserveOutput(result, room);
        char* inPtr = const_cast<char*>(static_cast<const char*>(in));
        std::size_t inLeft = inBytes;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t done = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            if (done == static_cast<std::size_t>(-1) && errno != E2BIG) std::abort();
            result.append(reinterpret_cast<const Char*>(buffer),
                          (sizeof buffer - outLeft) / sizeof(Char));
        }
        return result;
    }

  private:
    iconv_t cd_;
};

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

// Ours and the peer in turn, kRuns each.
template <typename Ours, typename Peer>
std::pair<double, double> Medians(Ours ours, Peer peer) {
    return qm::bench::PairedMedianSeconds(kRuns, ours, peer);
}

void Row(const char* name, std::size_t bytes, double ours, double peer, const char* peerName) {
    const double megabytes = static_cast<double>(bytes) / 1e6;
    std::printf("| %s | %.0f MB/s | %s %.0f MB/s | %.2f |\n", name, megabytes / ours, peerName,
                megabytes / peer, ours / peer);
}

volatile std::size_t sink;  // keeps results alive so no conversion is optimised away

}  // namespace

// Both sides must give the same result, or the comparison would not be of the same work.
template <typename String>
void CheckSame(const char* what, const String& ours, const String& peer) {
    if (ours == peer) return;
    std::fprintf(stderr, "%s: ours and iconv differ\n", what);
    std::exit(1);
}

int main() {
    const std::string corpus = MakeCorpus();
    const std::vector<std::string_view> pageTexts = Pages(corpus);
    Iconv toUtf16("UTF-16LE", "CP936");
    Iconv fromUtf16("CP936", "UTF-16LE");
    Iconv utf8ToUtf16("UTF-16LE", "UTF-8");
    const std::u16string utf16 = qm::ToUtf16(corpus);
    CheckSame("ToUtf16", utf16,
              toUtf16.Convert<char16_t>(corpus.data(), corpus.size(), corpus.size()));
    CheckSame("FromUtf16", qm::FromUtf16(utf16),
              fromUtf16.Convert<char>(utf16.data(), utf16.size() * 2, utf16.size() * 2));
    const std::string utf8 =
        Iconv("UTF-8", "CP936").Convert<char>(corpus.data(), corpus.size(), corpus.size() * 2);
    CheckSame("Utf8ToUtf16", qm::Utf8ToUtf16(utf8),
              utf8ToUtf16.Convert<char16_t>(utf8.data(), utf8.size(), utf8.size()));

    const auto [toOurs, toPeer] = Medians(
        [&] { sink = qm::ToUtf16(corpus).size(); },
        [&] {
            sink = toUtf16.Convert<char16_t>(corpus.data(), corpus.size(), corpus.size()).size();
        });
    Row("ToUtf16, 64 MB code page 936 page text", corpus.size(), toOurs, toPeer, "iconv");

    const auto [pagesOurs, pagesPeer] = Medians(
        [&] {
            for (std::string_view page : pageTexts) sink = qm::ToUtf16(page).size();
        },
        [&] {
            for (std::string_view page : pageTexts) {
                sink = toUtf16.Convert<char16_t>(page.data(), page.size(), page.size()).size();
            }
        });
    Row("ToUtf16, same text as 96 KB pages", corpus.size(), pagesOurs, pagesPeer, "iconv");

    const auto [fromOurs, fromPeer] = Medians(
        [&] { sink = qm::FromUtf16(utf16).size(); },
        [&] {
            sink = fromUtf16.Convert<char>(utf16.data(), utf16.size() * 2, utf16.size() * 2).size();
        });
    Row("FromUtf16, same text (size counted in code page bytes)", corpus.size(), fromOurs, fromPeer,
        "iconv");

    const auto [utf8Ours, utf8Peer] = Medians(
        [&] { sink = qm::Utf8ToUtf16(utf8).size(); },
        [&] {
            sink = utf8ToUtf16.Convert<char16_t>(utf8.data(), utf8.size(), utf8.size()).size();
        });
    Row("Utf8ToUtf16, same text as UTF-8", utf8.size(), utf8Ours, utf8Peer, "iconv");
    return 0;
}
