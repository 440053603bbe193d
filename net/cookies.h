// Cookie texts: "name=value" entries separated by "; ". No domain, path or expiry handling.
#pragma once

#include <string_view>

#include "text/text.h"

namespace qm {

Text CollectResponseCookies(std::string_view headerText);
// cookies and newCookies are the caller's variables, changed in place.
Text MergeCookies(Text& cookies, Text& newCookies);
Text CookieName(std::string_view entry);

}  // namespace qm
