// Speed of RegexObject end to end with a harvest pattern, as a harvest job uses the object:
// Create (decoding, matching) plus GetMatchText for every match.
//
//   regex_bench FILE {email|qq}
//     searches a code page 936 file and writes every match to stdout, one a line, as
//     `rg -o` does: timed from outside as a whole process, beside rg as a whole process.
//   regex_bench --pathological {email|qq} SHAPE BYTES [--runs N]
//     searches a page of about BYTES built around a pathological stretch (shapes below) and
//     prints "seconds matches found" for the median of N runs (default 3), where "found" is
//     how many of the page's real addresses (or QQ numbers) are among the matches.
//   regex_bench --utf16 FILE PATTERN [--runs N]
//     searches the UTF-16LE text of FILE, already in memory, for the ASCII PATTERN compiled once
//     with the object's defaults (ignore case, multiline, global) and prints "seconds matches
//     starts lengths matcher" for the median of N runs (default 3): the time of the search
//     alone, the match count, the sums of the matches' UTF-16 offsets and lengths (to compare
//     with another engine's list), and which matcher served the pattern ("own" or "pcre2").
#include "qm_platform.h"

#ifdef HAVE_MMAP
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <io.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harvest/harvest_patterns.h"
#include "regex/pcre_search.h"
#include "regex/regex_object.h"

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage: regex_bench FILE {email|qq}\n"
        "       regex_bench --pattern {email|qq}   (prints the harvest pattern)\n"
        "       regex_bench --pathological {email|qq} SHAPE BYTES [--runs N]\n"
        "shapes: dotted (address, a.a.a..., @, a.a.a..., -, address), dead-end (the same\n"
        "        with a dot before and after the @, so nothing matches), word (aaa...@-),\n"
        "        pieces (2 KB dead-end pieces one after another), digits (0000...)\n");
    return 2;
}

// The harvest pattern a key names (both are string literals, so .data() ends with a zero).
const char* PatternOf(const char* key) {
    if (std::strcmp(key, "email") == 0) return qm::kEmailPattern.data();
    if (std::strcmp(key, "qq") == 0) return qm::kQqPattern.data();
    return nullptr;
}

#ifndef HAVE_MMAP
bool ReadWholeFile(const char* path, std::string& into) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    char buffer[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) into.append(buffer, n);
    const bool ok = std::ferror(file) == 0;
    (void)std::fclose(file);  // read only: nothing to lose
    return ok;
}
#endif

std::string Repeat(std::string_view piece, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes) out += piece;
    return out;
}

// A page of about `bytes` with a real address or QQ number (`a`, `b`, `c`) at the start, in the
// middle and at the end, each apart from the stretches by a space.
std::string Page(std::string_view shape, std::size_t bytes, std::string_view a, std::string_view b,
                 std::string_view c) {
    const std::size_t half = bytes / 2;
    auto side = [&](std::string_view piece) { return Repeat(piece, half / 2); };
    std::string middle;
    if (shape == "dotted") {
        middle = side("a.") + "a@" + side("a.") + "a-";
    } else if (shape == "dead-end") {
        middle = side("a.") + "@" + side(".a") + ".";
    } else if (shape == "word") {
        middle = side("a") + "@-";
    } else if (shape == "pieces") {
        middle = Repeat(Repeat("a.", 1000) + "@" + Repeat(".a", 20) + " ", half);
    } else if (shape == "digits") {
        middle = side("0") + "." + side("0");
    } else {
        return {};
    }
    return std::string(a) + " " + middle + " " + std::string(b) + " " + middle + " " +
           std::string(c);
}

int Pathological(int argc, char** argv) {
    if (argc < 5) return Usage();
    const char* pattern = PatternOf(argv[2]);
    const bool email = pattern == qm::kEmailPattern.data();
    const std::size_t bytes = std::strtoul(argv[4], nullptr, 10);
    int runs = 3;
    if (argc >= 7 && std::strcmp(argv[5], "--runs") == 0) runs = std::max(1, std::atoi(argv[6]));
    const std::vector<std::string> real =
        email ? std::vector<std::string>{"first@example.com", "mid.dle@example.net",
                                         "last-one@example.org"}
              : std::vector<std::string>{"12345", "987654321", "1234567890"};
    const std::string page = Page(argv[3], bytes, real[0], real[1], real[2]);
    if (pattern == nullptr || page.empty()) return Usage();

    std::vector<double> seconds;
    std::vector<qm::Text> matches;
    for (int run = 0; run < runs; ++run) {
        matches.clear();
        const auto started = std::chrono::steady_clock::now();
        qm::RegexObject regex;
        regex.Create(pattern, page);
        for (int i = 1; i <= regex.GetMatchCount(); ++i) matches.push_back(regex.GetMatchText(i));
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    std::sort(seconds.begin(), seconds.end());
    const auto found = std::count_if(real.begin(), real.end(), [&](const std::string& r) {
        return std::find(matches.begin(), matches.end(), r) != matches.end();
    });
    std::printf("%.4f %zu %ld\n", seconds[seconds.size() / 2], matches.size(),
                static_cast<long>(found));
    return 0;
}

int InMemory(int argc, char** argv) {
    if (argc < 4) return Usage();
    int runs = 3;
    if (argc >= 6 && std::strcmp(argv[4], "--runs") == 0) runs = std::max(1, std::atoi(argv[5]));
    std::FILE* file = std::fopen(argv[2], "rb");
    if (file == nullptr) return Usage();
    std::u16string subject;
    char16_t buffer[1 << 15];
    std::size_t n = 0;
    while ((n = std::fread(buffer, sizeof(char16_t), std::size(buffer), file)) > 0) {
        subject.append(buffer, n);
    }
    std::fclose(file);
    const std::string pattern = argv[3];
    auto compiled =
        qm::CompiledPattern::Compile(std::u16string(pattern.begin(), pattern.end()), true, true);
    if (!compiled) return Usage();

    std::vector<double> seconds;
    qm::MatchList matches;
    for (int run = 0; run < runs; ++run) {
        const auto started = std::chrono::steady_clock::now();
        matches = qm::FindMatches(*compiled, subject);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    double starts = 0, lengths = 0;
    for (int i = 0; i < matches.Count(); ++i) {
        starts += matches.Start(i, 0);
        lengths += matches.End(i, 0) - matches.Start(i, 0);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%.4f %d %.0f %.0f %s\n", seconds[seconds.size() / 2], matches.Count(), starts,
                lengths, compiled->UsesOwnMatcher() ? "own" : "pcre2");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--pathological") == 0) return Pathological(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--utf16") == 0) return InMemory(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--pattern") == 0) {
        const char* pattern = PatternOf(argv[2]);
        if (pattern == nullptr) return Usage();
        std::printf("%s\n", pattern);
        return 0;
    }
    if (argc != 3) return Usage();
    const char* pattern = PatternOf(argv[2]);
    if (pattern == nullptr) return Usage();
#ifdef HAVE_MMAP
    // Mapped, as rg maps a file it is given.
    const int fd = open(argv[1], O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) return Usage();
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    void* mapped = size > 0 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    if (size > 0 && mapped == MAP_FAILED) return Usage();
    const std::string_view text(static_cast<const char*>(mapped), size);
#else
    // Read whole (no mmap here), and the matches written as bytes: "\n" stays one byte.
    (void)_setmode(_fileno(stdout), _O_BINARY);  // stdout is the console or a pipe: cannot fail
    std::string whole;
    if (!ReadWholeFile(argv[1], whole)) return Usage();
    const std::string_view text(whole);
#endif

    qm::RegexObject regex;
    regex.Create(pattern, text);
    const int count = regex.GetMatchCount();
    std::string out;
    for (int i = 1; i <= count; ++i) {
        out += regex.GetMatchText(i);
        out += '\n';
        if (out.size() >= (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
