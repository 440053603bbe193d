// Pages given back on Windows: MEM_RESET tells the system their contents are of no more interest
// (never written to the paging file), and VirtualUnlock on pages that were never locked takes
// them out of the process's working set at once. They stay committed, so writing there again
// needs no new commitment and cannot fail.
#include <windows.h>

#include "text/page_release.h"

namespace qm {

std::size_t MemoryPageBytes() {
    static const std::size_t bytes = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return static_cast<std::size_t>(info.dwPageSize);
    }();
    return bytes;
}

void ReleasePages(void* firstPage, std::size_t bytes) {
    if (VirtualAlloc(firstPage, bytes, MEM_RESET, PAGE_READWRITE) == nullptr) return;
    (void)VirtualUnlock(firstPage, bytes);  // reports ERROR_NOT_LOCKED while it does its work
}

}  // namespace qm
