// What the harvesting routines need from the window. harvest/ owns this interface and app/
// implements it with Qt; tests implement it with plain C++.
#pragma once

#include <atomic>
#include <functional>

#include "text/text.h"

namespace qm {

enum class EditBox {
    Address,    // 编辑框1: the address of a forum thread page
    PageCount,  // 编辑框2: the number of pages
};

class Window {
  public:
    virtual ~Window() = default;

    // Any thread; the window's thread carries the operation out and the caller waits for it.
    virtual Text ReadEditBox(EditBox box) = 0;
    virtual void SetStatusText(const Text& text) = 0;

    // Starts one detached thread running routine; false when no thread could be started.
    virtual bool StartJobThread(std::function<void()> routine) = 0;

    // On the window's thread: keeps handling the window's events until done is set, sleeping
    // while there is nothing to do. Whoever sets done calls WakeWaiter() afterwards.
    virtual void WaitHandlingEvents(const std::atomic<bool>& done) = 0;
    // Any thread: wakes WaitHandlingEvents so it tests its flag again.
    virtual void WakeWaiter() = 0;

    // A message box captioned "信息：" with one OK button, no icon and no owner; returns when the
    // user has closed it.
    virtual void ShowMessage(const Text& text) = 0;
};

}  // namespace qm
