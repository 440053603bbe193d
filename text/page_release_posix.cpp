// Pages given back with madvise(MADV_DONTNEED): they read as zero afterwards.
#include <sys/mman.h>
#include <unistd.h>

#include "text/page_release.h"

namespace qm {

std::size_t MemoryPageBytes() {
    static const auto bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

void ReleasePages(void* firstPage, std::size_t bytes) {
    (void)madvise(firstPage, bytes, MADV_DONTNEED);  // a refusal keeps the pages: no harm done
}

}  // namespace qm
