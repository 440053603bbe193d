// Turns a downloaded page into Text (code page 936) by the page's own character set.
//
// Forum pages are mostly UTF-8 today. Read as code page 936, a UTF-8 page loses the first letter
// of an address that follows an odd number of Chinese characters, so each page is decoded by the
// character set that the response or the page declares; else as UTF-8 when its bytes are valid
// UTF-8; else as code page 936.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace qm {

// The charset label declared by a Content-Type header in the raw response headers, else by a
// <meta charset> or <meta http-equiv="Content-Type"> near the top of the page; lower case,
// empty when neither declares one.
std::string DeclaredCharset(std::string_view responseHeaders, std::string_view body);

// The page as code page 936 Text. Zero bytes inside the page become spaces, so that everything
// behind one is still searched; characters that code page 936 lacks become "?".
Text DecodePage(const Bytes& body, std::string_view responseHeaders);

}  // namespace qm
