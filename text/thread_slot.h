// One value per thread, made on the thread's first use and destroyed when the thread ends.
//
// Built on the system's own per-thread storage with a clean-up callback (a pthread key, or
// fiber-local storage on Windows) rather than on a C++ thread_local object: mingw-w64's
// emulated thread-local storage is freed before the thread's thread_local destructors run, so
// such an object crashes its thread as it ends. The callback receives the value itself and
// touches no thread-local storage, so the order in which the system tears a thread down does
// not matter. A value's destructor must not use thread_local objects either.
//
// The main thread's value is not destroyed when the process exits (the system runs no thread
// clean-up then); it goes with the process.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

namespace qm {

// A key to the per-thread storage whose values `destroy` cleans up when their thread ends. The
// key itself is never given back: threads may still end after static objects are destroyed.
class ThreadSlotKey {
  public:
    using Destroy = void (*)(void* value);
    explicit ThreadSlotKey(Destroy destroy);
    ThreadSlotKey(const ThreadSlotKey&) = delete;
    ThreadSlotKey& operator=(const ThreadSlotKey&) = delete;

    // The calling thread's value; null when it has none or when the system had no key to give.
    void* Get() const;
    // Makes value the calling thread's (which has none yet), destroyed when the thread ends;
    // false, and value not taken, when there is no key or no memory for it.
    bool Set(void* value) const;

  private:
    Destroy destroy_;
    std::uintptr_t key_ = 0;
    bool valid_ = false;
};

// The calling thread's T, made with T() on the thread's first call to Get. Meant to live as a
// function-local static: its destructor does nothing.
template <typename T>
class ThreadSlot {
  public:
    ThreadSlot() : key_(&ThreadSlot::Destroy) {}

    // Null when the thread's T could not be made (no memory, or no key to keep it under); a
    // later call tries again.
    T* Get() {
        if (void* value = key_.Get()) return static_cast<T*>(value);
        std::unique_ptr<T> made(new (std::nothrow) T());
        if (made == nullptr || !key_.Set(made.get())) return nullptr;
        return made.release();
    }

  private:
    static void Destroy(void* value) { delete static_cast<T*>(value); }

    ThreadSlotKey key_;
};

}  // namespace qm
