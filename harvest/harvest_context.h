// What a harvesting routine works on: the window, the result list and the limits of its page
// requests. One context lives as long as the window.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "harvest/result_list.h"
#include "harvest/window.h"

namespace qm {

// The limits and trust of the jobs' page requests. A field left empty keeps the HTTP layer's own
// default, which is where the program's limits are written: the window sets none of them; tests
// shorten a limit or trust a certificate made at test time.
struct PageRequestSettings {
    // A PEM file of certificates to trust; empty: none. In addition to the system's trust store
    // on Linux, in its place on Windows (HttpSettings::extraCaFile).
    std::string extraCaFile{};
    // The whole request, redirects included, ends after this time whatever the server does.
    std::optional<long> totalTimeoutMs{};
    // Body bytes kept per page; the transfer stops there and the page is what arrived.
    std::optional<std::size_t> bodyLimitBytes{};
};

struct HarvestContext {
    Window& window;
    ResultList& results;
    std::string runDirectory;  // the directory that holds the program file, no trailing '/'
    PageRequestSettings pageRequests{};
    // Bodies of pages an e-mail job has fetched ahead of its search, in all; tests make it small.
    std::size_t fetchAheadBytes = std::size_t{64} << 20;
    // Where 导出 writes, no trailing '/': the run directory when the user can write it, else a
    // folder of the user's own, made when missing. Empty: the run directory.
    std::string exportDirectory{};
};

}  // namespace qm
