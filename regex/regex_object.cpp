#include "regex/regex_object.h"

#include "regex/match_replace.h"
#include "regex/pcre_search.h"
#include "regex/subject_units.h"
#include "text/codepage.h"

namespace qm {
namespace {

// "#引号" in code page 936: a marker that stands for a double quote in patterns that cannot hold
// one.
constexpr std::string_view kQuoteMarker = "#\xD2\xFD\xBA\xC5";

// A match or group as Text. Most matches are ASCII, whose bytes are their code units.
Text UnitsToText(std::u16string_view units) {
    Text out(units.size(), '\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i] == 0 || units[i] >= 0x80) return FromUtf16(units);
        out[i] = static_cast<char>(units[i]);
    }
    return out;
}

}  // namespace

struct RegexObject::State {
    std::u16string pattern;  // as the matcher received it
    bool ignoreCase = true;
    bool multiline = true;
    // Nothing when the pattern was rejected: then there is no match list. Kept from one Create
    // to the next with the same pattern and options, so a job that searches page after page
    // compiles its pattern once.
    std::shared_ptr<const CompiledPattern> compiled;
    MatchList matches;
};

RegexObject::RegexObject() = default;
RegexObject::~RegexObject() = default;
RegexObject::RegexObject(const RegexObject& other) = default;
RegexObject& RegexObject::operator=(const RegexObject& other) = default;

bool RegexObject::Create(std::string_view pattern, std::string_view text,
                         const RegexOptions& options) {
    ConvertSubject(text, subject_);
    return Search(pattern, options);
}

bool RegexObject::Create(std::string_view pattern, std::u16string subject,
                         const RegexOptions& options) {
    subject_.swap(subject);
    std::u16string().swap(subject);  // frees the previous subject before the search
    return Search(pattern, options);
}

bool RegexObject::Search(std::string_view pattern, const RegexOptions& options) {
    const bool ignoreCase = !options.caseSensitive.value_or(false);
    const bool multiline = options.multiline.value_or(true);
    const bool global = options.global.value_or(true);

    auto state = std::make_shared<State>();
    state->pattern = ToUtf16(options.expandQuoteMarker.value_or(false)
                                 ? ReplaceSubtext(pattern, kQuoteMarker, {.replacement = "\""})
                                 : Text(pattern));
    state->ignoreCase = ignoreCase;
    state->multiline = multiline;
    subjectText_.reset();

    if (state_ && state_->compiled && state_->pattern == state->pattern &&
        state_->ignoreCase == ignoreCase && state_->multiline == multiline) {
        state->compiled = state_->compiled;
    } else {
        state->compiled = CompiledPattern::Compile(state->pattern, ignoreCase, multiline);
    }
    if (state->compiled)
        state->matches = FindMatches(*state->compiled, subject_, {.global = global});
    state_ = std::move(state);
    return state_->compiled != nullptr;
}

void RegexObject::ReleaseSubject() {
    std::u16string().swap(subject_);
    subjectText_.reset();
    if (!state_) return;
    // The state may be shared with copies: a new one without matches takes its place.
    auto state = std::make_shared<State>();
    state->pattern = state_->pattern;
    state->ignoreCase = state_->ignoreCase;
    state->multiline = state_->multiline;
    state->compiled = state_->compiled;
    state_ = std::move(state);
}

Text RegexObject::GetPattern() const { return state_ ? FromUtf16(state_->pattern) : Text(); }

Text RegexObject::Replace(std::string_view replacement) const {
    if (!state_ || !state_->compiled) return {};
    return FromUtf16(ReplaceMatches(subject_, state_->matches, ToUtf16(replacement)));
}

bool RegexObject::LastSearchComplete() const { return !state_ || state_->matches.complete; }

int RegexObject::GetMatchCount() const { return state_ ? state_->matches.Count() : 0; }

Text RegexObject::GetMatchText(int index, int* position) const {
    Text value;
    int firstIndex = 0;
    if (index >= 1 && index <= GetMatchCount()) {
        const MatchList& m = state_->matches;
        firstIndex = m.Start(index - 1, 0);
        value = UnitsToText(
            std::u16string_view(subject_).substr(firstIndex, m.End(index - 1, 0) - firstIndex));
    }
    if (position) *position = PositionOf(value, firstIndex);
    return value;
}

Text RegexObject::GetSubmatchText(int index, int groupIndex, int* position) const {
    Text value;
    int firstIndex = 0;
    if (index >= 1 && index <= GetMatchCount()) {
        const MatchList& m = state_->matches;
        firstIndex = m.Start(index - 1, 0);
        if (groupIndex >= 1 && groupIndex <= m.groups && m.Start(index - 1, groupIndex) >= 0) {
            int start = m.Start(index - 1, groupIndex);
            value = UnitsToText(
                std::u16string_view(subject_).substr(start, m.End(index - 1, groupIndex) - start));
        }
    }
    if (position) *position = PositionOf(value, firstIndex);
    return value;
}

int RegexObject::GetSubmatchCount() const {
    return GetMatchCount() > 0 ? state_->matches.groups : 0;
}

// The byte position of a match or group: a case-sensitive search of the subject converted back
// for the needle, from the match's UTF-16 offset taken as a 1-based byte position, minus one
// (so a needle that is not found gives -2).
int RegexObject::PositionOf(std::string_view needle, int firstIndex) const {
    if (!subjectText_) subjectText_ = FromUtf16(subject_);
    return FindText(*subjectText_, needle, firstIndex, false) - 1;
}

}  // namespace qm
