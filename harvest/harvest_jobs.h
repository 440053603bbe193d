// The harvesting routines behind the window's buttons.
#pragma once

#include <cstddef>
#include <string>

#include "harvest/result_list.h"
#include "harvest/window.h"
#include "net/http_settings.h"

namespace qm {

// Everything a harvesting routine works on. Lives as long as the window.
struct HarvestContext {
    Window& window;
    ResultList& results;
    std::string runDirectory;  // the directory that holds the program file, no trailing '/'
    // Limits and trust of the page requests. The window keeps the defaults; tests shorten the
    // limits or trust a certificate of their own.
    HttpSettings httpSettings{};
    // Bodies of pages an e-mail job has fetched ahead of its search, in all; tests make it small.
    std::size_t fetchAheadBytes = std::size_t{64} << 20;
    // Where 导出 writes, no trailing '/': the run directory when the user can write it, else a
    // folder of the user's own, made when missing. Empty: the run directory.
    std::string exportDirectory{};
};

// The jobs themselves; each runs on a thread of its own until its last page is done.
void HarvestEmails(HarvestContext& context);
void HarvestQqNumbers(HarvestContext& context);

// Click handlers; each runs on the window's thread.
void StartEmailJob(HarvestContext& context);  // 采集邮箱
void StartQqJob(HarvestContext& context);     // 采集QQ
void StartRemoval(HarvestContext& context);   // 去重复
void ExportResults(HarvestContext& context);  // 导出

}  // namespace qm
