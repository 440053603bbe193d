// The subject of a search as UTF-16 code units, converted from code page 936 into a buffer that
// is kept from one search to the next.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// Replaces `units` with ToUtf16(text). The conversion goes a slice at
// a time through a small buffer that stays in the cache, and a large result lives in memory
// advised for huge pages, so a page of many megabytes costs few page faults.
void ConvertSubject(std::string_view text, std::u16string& units);

}  // namespace qm
