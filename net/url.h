// Small helpers that take an address apart. None follows a URL grammar: each is a short fixed
// sequence of text operations, and that sequence decides the result, also for addresses a grammar
// would reject.
#pragma once

#include <optional>
#include <string_view>

#include "text/text.h"

namespace qm {

struct UrlHostOptions {
    bool domainOnly = false;
    bool keepPort = false;
    std::optional<int> levelCount{};  // whether it is given decides the mode
};
Text UrlHost(std::string_view address, const UrlHostOptions& options = {});
std::int32_t UrlPort(std::string_view address);
Text UrlPath(std::string_view address);

// The address up to its first "#": a fragment names a place in the page and is never requested.
Text UrlWithoutFragment(std::string_view address);

}  // namespace qm
