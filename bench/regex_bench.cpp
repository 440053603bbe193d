// Speed of RegexObject end to end with a harvest pattern over a code page 936 file: Create
// (decoding, matching) plus GetMatchText for every match, as a harvest job uses the object.
//
//   regex_bench FILE {email|qq} [--runs N] [--dump OUT]
//
// Prints "seconds MB/s matches" for the median run; --dump writes every match, one a line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "regex/regex_object.h"

namespace {

constexpr const char* kEmailPattern = "\\w+([-+.]\\w+)*@\\w+([-.]\\w+)*\\.\\w+([-.]\\w+)*";
constexpr const char* kQqPattern = "[1-9][0-9]{4,9}";

int Usage() {
    std::fprintf(stderr, "usage: regex_bench FILE {email|qq} [--runs N] [--dump OUT]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const char* pattern = std::strcmp(argv[2], "email") == 0 ? kEmailPattern
                          : std::strcmp(argv[2], "qq") == 0  ? kQqPattern
                                                             : nullptr;
    if (pattern == nullptr) return Usage();
    int runs = 3;
    const char* dump = nullptr;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0) {
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--dump") == 0) {
            dump = argv[i + 1];
        } else {
            return Usage();
        }
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return Usage();
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    std::vector<double> seconds;
    std::vector<qm::Text> matches;
    for (int run = 0; run < runs; ++run) {
        matches.clear();
        auto started = std::chrono::steady_clock::now();
        {
            qm::RegexObject regex;
            regex.Create(pattern, text);
            const int count = regex.GetMatchCount();
            matches.reserve(count);
            for (int i = 1; i <= count; ++i) matches.push_back(regex.GetMatchText(i));
        }
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("%.3f %.1f %zu\n", median, text.size() / 1e6 / median, matches.size());

    if (dump != nullptr) {
        std::ofstream out(dump, std::ios::binary);
        for (const qm::Text& m : matches) out << m << '\n';
    }
    return 0;
}
