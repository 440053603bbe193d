// ThreadSlotKey on a pthread key, whose destructor runs in each ending thread that holds a
// value.
#include <pthread.h>

#include "text/thread_slot.h"

namespace qm {

ThreadSlotKey::ThreadSlotKey(Destroy destroy) : destroy_(destroy) {
    pthread_key_t key;
    if (pthread_key_create(&key, destroy_) != 0) return;
    key_ = static_cast<std::uintptr_t>(key);
    valid_ = true;
}

void* ThreadSlotKey::Get() const {
    return valid_ ? pthread_getspecific(static_cast<pthread_key_t>(key_)) : nullptr;
}

bool ThreadSlotKey::Set(void* value) const {
    return valid_ && pthread_setspecific(static_cast<pthread_key_t>(key_), value) == 0;
}

}  // namespace qm
