// The launcher entry on Windows: the progress bar of the window's taskbar button, through the
// shell's taskbar object (ITaskbarList3).
#include <shobjidl.h>
#include <windows.h>

#include <QWidget>
#include <cmath>

#include "app/launcher_entry.h"

namespace qm {

namespace {

// The bar's range: fine enough that every page of a long job moves it.
constexpr ULONGLONG kBarRange = 10000;

// The shell's taskbar object, made once on the window's thread; null where the system offers
// none, and then the bar goes nowhere.
ITaskbarList3* Taskbar() {
    static ITaskbarList3* const taskbar = []() -> ITaskbarList3* {
        // Qt's platform plugin has set up COM on the window's thread already; this call only
        // matters where it has not (S_FALSE otherwise). The process ends without taking COM down
        // (RunProgram), as it ends without releasing this object.
        (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ITaskbarList3* created = nullptr;
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ITaskbarList3, reinterpret_cast<void**>(&created)))) {
            return nullptr;
        }
        if (FAILED(created->HrInit())) {
            created->Release();
            return nullptr;
        }
        return created;
    }();
    return taskbar;
}

}  // namespace

void LauncherEntry::Publish(bool visible, double fraction) {
    ITaskbarList3* taskbar = Taskbar();
    if (taskbar == nullptr) return;
    const HWND button = reinterpret_cast<HWND>(window_.winId());
    // A failed call (no button yet, an explorer that has restarted) leaves the button as it was;
    // the next change tries again.
    if (!visible) {
        (void)taskbar->SetProgressState(button, TBPF_NOPROGRESS);
        return;
    }
    const auto done = static_cast<ULONGLONG>(std::llround(fraction * kBarRange));
    (void)taskbar->SetProgressState(button, TBPF_NORMAL);
    (void)taskbar->SetProgressValue(button, done, kBarRange);
}

}  // namespace qm
