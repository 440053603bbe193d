// A large range of address space that holds no memory, for subjects a search must refuse
// without reading: an anonymous mapping that is never backed (mmap with MAP_NORESERVE), or on
// Windows a reservation (VirtualAlloc with MEM_RESERVE), which faults if anything reads it.
#pragma once

#include <cstddef>

#include "qm_platform.h"

#if HAVE_MMAP
#include <sys/mman.h>
#elif HAVE_WIN32_API
#include <windows.h>
#endif

namespace qm::test {

class ReservedMemory {
  public:
    explicit ReservedMemory(std::size_t bytes) : bytes_(bytes) {
#if HAVE_MMAP
        void* const mapped =
            mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data_ = mapped == MAP_FAILED ? nullptr : mapped;
#elif HAVE_WIN32_API
        data_ = VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
#endif
    }
    ~ReservedMemory() {
        if (data_ == nullptr) return;
#if HAVE_MMAP
        munmap(data_, bytes_);
#elif HAVE_WIN32_API
        VirtualFree(data_, 0, MEM_RELEASE);
#endif
    }
    ReservedMemory(const ReservedMemory&) = delete;
    ReservedMemory& operator=(const ReservedMemory&) = delete;

    // Null when the system had no such range to give.
    const void* Data() const { return data_; }

  private:
    void* data_ = nullptr;
    std::size_t bytes_;
};

}  // namespace qm::test
