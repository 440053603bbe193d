// RegexObject: one ECMAScript-style regular expression run over one Text (code page 936), its
// matches handed back as Text and numbered from 1. Matching runs on UTF-16 code units, so a
// double-byte character is always one character to the pattern.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "text/text.h"

namespace qm {

struct RegexOptions {
    std::optional<bool> caseSensitive{};      // default false: letters match whatever their case
    std::optional<bool> multiline{};          // default true: ^ and $ also match at line breaks
    std::optional<bool> global{};             // default true: all matches, else only the first
    std::optional<bool> expandQuoteMarker{};  // default false: "#引号" in the pattern becomes "
};

class RegexObject {
  public:
    RegexObject();
    ~RegexObject();
    // A copy shares the compiled pattern and the match list and holds its own subject.
    RegexObject(const RegexObject& other);
    RegexObject& operator=(const RegexObject& other);

    // Compiles the pattern and finds its matches in text. True when a match list was produced
    // (also one with no match); false when the pattern is rejected.
    bool Create(std::string_view pattern, std::string_view text, const RegexOptions& options = {});
    // The same over a subject that is already UTF-16, taken over without a copy (its code units
    // as they are, lone surrogates included); the previous subject is freed. Lets a caller that
    // decodes a large page itself hold it only once.
    bool Create(std::string_view pattern, std::u16string subject, const RegexOptions& options = {});
    // Frees the subject and its match list, keeping the pattern (compiled, for the next Create):
    // afterwards there are no matches, as after a Create over an empty text. A copy made before
    // keeps its own.
    void ReleaseSubject();

    // Whether the last Create searched its whole subject. False when a limit on the work of a
    // search cut it (a pathological pattern and subject): the matches are then those before
    // the start position where it was cut, none after it. False with no matches for a subject
    // too long for 32-bit offsets (kSubjectUnitsRefused in match_list.h). True before any Create,
    // after a rejected pattern and after ReleaseSubject.
    bool LastSearchComplete() const;

    Text GetPattern() const;
    Text Replace(std::string_view replacement) const;
    int GetMatchCount() const;
    Text GetMatchText(int index, int* position = nullptr) const;
    Text GetSubmatchText(int index, int groupIndex, int* position = nullptr) const;
    int GetSubmatchCount() const;

  private:
    struct State;
    // Compiles the pattern (or keeps the last one) and finds its matches in subject_.
    bool Search(std::string_view pattern, const RegexOptions& options);
    int PositionOf(std::string_view needle, int firstIndex) const;

    std::shared_ptr<const State> state_;       // pattern + match list of the last Create, shared
    std::u16string subject_;                   // the text of the last Create, without terminator
    mutable std::optional<Text> subjectText_;  // subject_ converted back, made when first needed
};

}  // namespace qm
