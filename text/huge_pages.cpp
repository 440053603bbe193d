// Huge-page advice where the system has it (Linux's madvise); elsewhere a no-op. Windows has
// no transparent huge pages (its large pages need a privilege and memory of their own), so there
// a large buffer takes its pages one fault at a time, as any Windows program's do.
#include "text/huge_pages.h"

#include <cstdint>

#include "qm_platform.h"

#if HAVE_MADVISE
#include <sys/mman.h>
#endif

namespace qm {

void AdviseHugePages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes,
                     [[maybe_unused]] HugePageAdvice advice) {
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    if (last <= first) return;
    void* const range = reinterpret_cast<void*>(first);
    madvise(range, last - first, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
    if (advice.populate)
        madvise(range, last - first, MADV_POPULATE_WRITE);  // older kernels refuse it
#endif
#endif
}

}  // namespace qm
