#define PCRE2_CODE_UNIT_WIDTH 16
#include "regex/compiled_pattern.h"

#include <pcre2.h>

#include "regex/ecma_analysis.h"
#include "regex/ecma_matcher.h"
#include "regex/ecma_syntax.h"

namespace qm {
namespace {

constexpr std::uint32_t kParensNestLimit = 1000;  // the translation nests deeper than the source

// Put before every pattern PCRE2 compiles: a callout, which does nothing (no match context of ours
// names a callout function). The JIT's own scan for the characters a match starts with stops at it,
// and that scan skips start positions where a match begins in this PCRE2 (10.42):
// "(a|ab)(c|bcd)(d*dd)" finds nothing in "abcdd". Where the JIT does not use that scan it uses what
// the compiler learnt about the pattern (its first character, the characters a match can start
// with, a character every match holds, its least length), as the interpreter does; the callout
// changes none of that.
constexpr std::u16string_view kBeforePattern = u"(?C)";

pcre2_code* CompilePcre(const std::u16string& pattern, std::uint32_t options, bool& jit) {
    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    jit = false;
    if (cc == nullptr) return nullptr;  // no memory: the caller takes our own matcher
    pcre2_set_parens_nest_limit(cc, kParensNestLimit);
    int error = 0;
    PCRE2_SIZE offset = 0;
    std::u16string source(kBeforePattern);
    source += pattern;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                                     options, &error, &offset, cc);
    pcre2_compile_context_free(cc);
    jit = code != nullptr && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    return code;
}

}  // namespace

std::unique_ptr<CompiledPattern> CompiledPattern::Compile(std::u16string_view pattern,
                                                          bool ignoreCase, bool multiline,
                                                          MatcherChoice choice) {
    std::optional<ecma::Syntax> syntax = ecma::ParsePattern(pattern);
    if (!syntax) return nullptr;
    std::unique_ptr<CompiledPattern> c(new CompiledPattern());
    // Our own matcher where PCRE2 would match differently or cannot take the translation (a
    // repetition count or nesting beyond its limits).
    auto own = [&]() -> std::unique_ptr<CompiledPattern> {
        std::unique_ptr<CompiledPattern> o(new CompiledPattern());
        o->own_ = EcmaProgram::Compile(*syntax, ignoreCase, multiline);
        if (!o->own_) return nullptr;
        // What the pattern can consume, to search only runs of it as on PCRE2.
        std::optional<EcmaPattern> info = TranslatePattern(*syntax, ignoreCase, multiline);
        if (info) o->info_ = std::move(*info);
        o->info_.groupCount = syntax->groupCount;
        o->info_.looksAround = o->info_.looksAround || !info;
        o->minLength_ = ecma::MinLength(syntax->root);
        if (o->ScansRuns()) {
            o->runs_ =
                std::make_unique<RunFinder>(o->info_.alphabet, o->info_.required, o->minLength_);
        }
        return o;
    };
    if (choice == MatcherChoice::Own || !PcreMatchesExactly(*syntax, ignoreCase)) return own();
    std::optional<EcmaPattern> info = TranslatePattern(*syntax, ignoreCase, multiline);
    if (!info) return own();
    c->info_ = std::move(*info);
    c->source_ = pattern;
    c->ignoreCase_ = ignoreCase;
    c->multiline_ = multiline;
    // Code units, not UTF-16 characters, and no case folding: the translation spells out
    // ECMAScript's case closure itself (ecma_pattern.h).
    c->options_ = PCRE2_MATCH_UNSET_BACKREF | (c->info_.looksAhead ? PCRE2_NO_START_OPTIMIZE : 0u);
    c->code_ = CompilePcre(c->info_.pcre, c->options_, c->jit_);
    if (c->code_ == nullptr) return own();
    pcre2_pattern_info(c->code_, PCRE2_INFO_MINLENGTH, &c->minLength_);

    if (c->ScansRuns()) {
        c->runs_ = std::make_unique<RunFinder>(c->info_.alphabet, c->info_.required, c->minLength_);
        c->re2_ = Re2Search::Make(c->info_);
    }
    if (c->re2_ && c->jit_) {
        // Searched a window of start positions at a time (an offset limit).
        pcre2_code_free(c->code_);
        c->code_ = CompilePcre(c->info_.pcre, c->options_ | PCRE2_USE_OFFSET_LIMIT, c->jit_);
        if (c->code_ == nullptr) return own();
    }
    return c;
}

CompiledPattern::~CompiledPattern() { pcre2_code_free(code_); }

const EcmaProgram* CompiledPattern::Fallback() const {
    std::call_once(fallbackOnce_, [this] {
        std::optional<ecma::Syntax> syntax = ecma::ParsePattern(source_);
        if (syntax) fallback_ = EcmaProgram::Compile(*syntax, ignoreCase_, multiline_);
    });
    return fallback_.get();
}

}  // namespace qm
