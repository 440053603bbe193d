// RegexObject with a random pattern and subject, and the matcher's ways of searching checked
// against the plain backtracking loop wherever that loop finishes without giving up a start
// position: the run scanner, RE2 where backtracking takes too long, RE2 alone, and (for a pattern
// PCRE2 serves) our own ECMAScript matcher must find exactly its matches.
//
// Input: one byte of options (bit 0: case-sensitive, bit 1: not global, bit 2: not multiline, bit
// 3: pattern and subject spelt in tokens, bit 4: the subject is UTF-16LE code units), the pattern
// up to the first line feed, then the subject. Without bit 3 both are code page 936 as they stand;
// with it each of their bytes picks a pattern token or a subject piece (the pieces that matter to
// PCRE2's and RE2's differences), so that mutations reach valid patterns RE2 serves.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "regex/pcre_search.h"
#include "regex/regex_object.h"
#include "text/codepage.h"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kTokens[] = {
    "a",   "b",   "\\.", "-",   "@",   "\\w", "\\d",  "[a-c]", "[-+.]", "[0-9]", "[ab@]", "k",
    "(",   "(?:", ")",   "|",   "*",   "+",   "?",    "*?",    "+?",    "{1,3}", "{2}",   "{0,2}?",
    "\\b", "^",   "$",   "(?=", "\\1", "\\W", "[^a]", ".",     "x",     "{3,}",  "\\s",   "1"};
constexpr std::string_view kPieces[] = {"a", "b", "c", "Z", "_",  "0", "1", "7",        ".",
                                        "-", "+", "@", " ", "\n", "k", "K", "\xD6\xD0", "x"};

template <std::size_t N>
std::string Spell(std::string_view bytes, const std::string_view (&table)[N]) {
    std::string out;
    for (unsigned char c : bytes) out += table[c % N];
    return out;
}

void CheckObject(std::string_view pattern, std::string_view subject, std::u16string units,
                 std::uint8_t flags) {
    qm::RegexObject regex;
    const qm::RegexOptions options{.caseSensitive = (flags & 1) != 0,
                                   .multiline = (flags & 4) == 0,
                                   .global = (flags & 2) == 0};
    const bool ok = (flags & 16) ? regex.Create(pattern, std::move(units), options)
                                 : regex.Create(pattern, subject, options);
    const int count = regex.GetMatchCount();
    if (!ok && count != 0) __builtin_trap();
    for (int i = 0; i <= count + 1; ++i) {
        int position = 0;
        regex.GetMatchText(i, &position);
        regex.GetSubmatchText(i, 1, &position);
    }
    regex.Replace("[$&]");
}

// False when the plain loop does not finish within its budget: such an input is too slow to
// be worth more of the fuzzer's time (and the object's own 5 s budget would exceed its timeout).
bool CheckAgainstPlainLoop(std::string_view pattern, const std::u16string& units,
                           std::uint8_t flags) {
    auto compiled =
        qm::CompiledPattern::Compile(qm::ToUtf16(pattern), (flags & 1) == 0, (flags & 4) == 0);
    if (!compiled) return true;
    const bool global = (flags & 2) == 0;
    const qm::MatchList plain = qm::FindMatches(
        *compiled, units,
        {.global = global, .budget = 300ms, .useRuns = false, .re2 = qm::Re2Use::Never});
    if (!plain.complete) return false;
    if (!compiled->UsesOwnMatcher()) {
        auto own = qm::CompiledPattern::Compile(qm::ToUtf16(pattern), (flags & 1) == 0,
                                                (flags & 4) == 0, qm::MatcherChoice::Own);
        if (!own) __builtin_trap();
        const qm::MatchList m =
            qm::FindMatches(*own, units, {.global = global, .budget = 300ms, .useRuns = false});
        if (m.complete && m.offsets != plain.offsets) __builtin_trap();
    }
    for (qm::Re2Use use : {qm::Re2Use::Auto, qm::Re2Use::Always, qm::Re2Use::Never}) {
        const qm::MatchList m =
            qm::FindMatches(*compiled, units, {.global = global, .budget = 1000ms, .re2 = use});
        if (!m.complete) continue;
        if (m.offsets != plain.offsets || m.groups != plain.groups) __builtin_trap();
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t flags = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = rest.find('\n');
    if (cut == std::string_view::npos) return 0;
    std::string pattern(rest.substr(0, cut));
    std::string subject(rest.substr(cut + 1));
    if (flags & 8) {
        pattern = Spell(pattern, kTokens);
        subject = Spell(subject, kPieces);
    }
    // Bit 4: the subject's bytes are UTF-16LE code units as they stand, so that surrogate
    // pairs and lone surrogates reach both matchers.
    std::u16string units;
    if (flags & 16) {
        for (std::size_t i = 0; i + 1 < subject.size(); i += 2) {
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(subject[i]) |
                                                  static_cast<unsigned char>(subject[i + 1]) << 8));
        }
    } else {
        units = qm::ToUtf16(subject);
    }
    if (CheckAgainstPlainLoop(pattern, units, flags)) {
        CheckObject(pattern, subject, std::move(units), flags);
    }
    return 0;
}
