// ThreadSlotKey on fiber-local storage, whose callback the system runs in each ending thread
// that holds a value (this program's threads each run a single fiber). The callback cannot be
// told which key's value it receives, so each value is stored in a cell that names its
// clean-up.
#include <windows.h>

#include "text/thread_slot.h"

namespace qm {

namespace {

struct Cell {
    ThreadSlotKey::Destroy destroy;
    void* value;
};

void WINAPI DestroyCell(void* cell) {
    if (cell == nullptr) return;
    const Cell* const c = static_cast<Cell*>(cell);
    c->destroy(c->value);
    delete c;
}

}  // namespace

ThreadSlotKey::ThreadSlotKey(Destroy destroy) : destroy_(destroy) {
    const DWORD index = FlsAlloc(&DestroyCell);
    if (index == FLS_OUT_OF_INDEXES) return;
    key_ = index;
    valid_ = true;
}

void* ThreadSlotKey::Get() const {
    if (!valid_) return nullptr;
    const auto* const cell = static_cast<const Cell*>(FlsGetValue(static_cast<DWORD>(key_)));
    return cell == nullptr ? nullptr : cell->value;
}

bool ThreadSlotKey::Set(void* value) const {
    if (!valid_) return false;
    Cell* const cell = new (std::nothrow) Cell{destroy_, value};
    if (cell == nullptr) return false;
    if (FlsSetValue(static_cast<DWORD>(key_), cell)) return true;
    delete cell;
    return false;
}

}  // namespace qm
