// Turns a downloaded page into the code units the search runs over, by the page's own encoding.
//
// Forum pages are mostly UTF-8 today. Read as code page 936, a UTF-8 page loses the first letter
// of an address that follows an odd number of Chinese characters, so each page is decoded by
// what it says about itself: a byte-order mark first (UTF-8, UTF-16 or UTF-32, either byte
// order), else the character set that the response or the page declares, else UTF-8 when its
// bytes read as UTF-8, else code page 936. A declared UTF-8 is believed only as far as the bytes
// bear it out: many Chinese sites label their code page 936 pages UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace qm {

// The charset label declared by a Content-Type header in the raw response headers, else by a
// <meta charset> or <meta http-equiv="Content-Type"> near the top of the page; lower case,
// empty when neither declares one.
std::string DeclaredCharset(std::string_view responseHeaders, std::string_view body);

// Whether a page without a byte-order mark that declares UTF-8, or no charset, is read as UTF-8:
// when more than half of its non-ASCII sequences are valid UTF-8, or none is invalid. Code page
// 936 text read as UTF-8 is invalid almost everywhere (about a fifth of its sequences happen to
// be valid, at most 29 % in pages of 200 characters), while a UTF-8 page with a stray byte or a
// character cut inside it is valid almost everywhere; each invalid sequence then becomes one
// U+FFFD, which never takes an ASCII letter with it. A last character cut short by the body's
// end does not count: bodies are cut at the size limit or by a dropped connection anywhere.
bool ReadsAsUtf8(std::string_view body);

// The page as UTF-16 code units, without its byte-order mark. A decoded U+0000 becomes a space,
// so that everything behind it is still searched; undecodable bytes become U+FFFD. The body is
// taken over and handed back to the system while it is decoded, so a large page never stands
// in memory as more than its units and a small part of its bytes.
std::u16string DecodePageUnits(Bytes&& body, std::string_view responseHeaders);

}  // namespace qm
