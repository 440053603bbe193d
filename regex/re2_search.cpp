/*
 * Compiles a translated pattern with RE2 and searches byte text with it. Make returns an object
 * only after Serves accepts the pattern and RE2 compiles it, so Find needs no check of its own.
 * UTF-16 text goes through NarrowAscii first: one unit becomes one byte, so Find's offsets index
 * the units too.
 */
#include "regex/re2_search.h"

#include <re2/re2.h>

namespace qm {
namespace {

// The DFA's state cache; a pattern whose automaton outgrows it still matches in linear time
// on RE2's slower simulation.
constexpr std::int64_t kMaxMemory = 16 << 20;

bool Serves(const EcmaPattern& p) {
    if (p.looksAround) return false;
    // Testing only the last range relies on ascending order; Empty() comes first because back()
    // needs an element.
    if (p.alphabet.Empty() || p.alphabet.Ranges().back().hi >= 0x80) return false;
    // The PCRE2 pattern is written in ASCII (other characters as \x{...}).
    for (char16_t u : p.pcre) {
        if (u >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<Re2Search> Re2Search::Make(const EcmaPattern& pattern) {
    if (!Serves(pattern)) return nullptr;
    std::string text(pattern.pcre.begin(), pattern.pcre.end());
    RE2::Options options;
    options.set_log_errors(false);
    options.set_case_sensitive(true);  // the pattern spells out case
    options.set_max_mem(kMaxMemory);
    auto re = std::make_unique<RE2>(text, options);
    if (!re->ok()) return nullptr;
    // make_unique cannot reach the private constructor.
    return std::unique_ptr<Re2Search>(new Re2Search(std::move(re)));
}

Re2Search::Re2Search(std::unique_ptr<re2::RE2> re)
    : re_(std::move(re)), groups_(re_->NumberOfCapturingGroups()) {}

Re2Search::~Re2Search() = default;

bool Re2Search::Find(std::string_view stretch, std::size_t from, std::size_t unset,
                     std::vector<std::size_t>& offsets) const {
    const int n = groups_ + 1;
    std::vector<re2::StringPiece> found(static_cast<std::size_t>(n));
    const re2::StringPiece text(stretch.data(), stretch.size());
    if (!re_->Match(text, from, stretch.size(), RE2::UNANCHORED, found.data(), n)) return false;
    offsets.assign(2 * static_cast<std::size_t>(n), unset);
    for (int g = 0; g < n; ++g) {
        // Null data means the group took no part; an empty capture has a pointer and gets equal
        // offsets. For (a)|(b) on "xb", offsets become 1, 2, unset, unset, 1, 2.
        if (found[g].data() == nullptr) continue;
        offsets[2 * g] = static_cast<std::size_t>(found[g].data() - stretch.data());
        offsets[2 * g + 1] = offsets[2 * g] + found[g].size();
    }
    return true;
}

bool NarrowAscii(std::u16string_view units, std::string& out) {
    out.resize(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        // On failure `out` is already resized and partly filled.
        if (units[i] >= 0x80) return false;
        out[i] = static_cast<char>(units[i]);
    }
    return true;
}

}  // namespace qm
