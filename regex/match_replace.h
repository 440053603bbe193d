// Replacement of matches with a replacement text in which $ forms stand for parts of each
// match, as ECMAScript's String.prototype.replace reads them.
#pragma once

#include <string>
#include <string_view>

#include "regex/match_list.h"

namespace qm {

// The subject with every match of the list replaced by the expansion of `replacement`:
//   $$ a dollar sign; $& the match; $` the text before it; $' the text after it;
//   $n and $nn (01-99) group n / nn, empty when the group took no part. A two-digit number
//   larger than the group count is read as group n followed by the digit; any other $ form
//   stays as written.
std::u16string ReplaceMatches(std::u16string_view subject, const MatchList& matches,
                              std::u16string_view replacement);

}  // namespace qm
