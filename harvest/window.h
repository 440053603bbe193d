// What the harvesting routines need from the window. harvest/ owns this interface and app/
// implements it with Qt; tests implement it with plain C++.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "text/text.h"

namespace qm {

enum class EditBox {
    Address,    // 编辑框1: the address of a forum thread page
    PageCount,  // 编辑框2: the number of pages
};

// How far a harvest job has come. A job reports when it starts (an e-mail job once its page count
// is known), after each page's status, and last with its final status, just before showing it.
struct JobReport {
    // Names the job while it runs: the address of something the job owns until it ends.
    const void* job = nullptr;
    std::int64_t pagesDone = 0;
    // The pages the job will fetch; 0 or less for a job without a page range (QQ numbers, an
    // empty or non-positive page count).
    std::int64_t pageCount = 0;
    bool ended = false;
    Text finalStatus{};  // on the last report: the status text the job ended with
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

    // Any thread; returns at once. The window shows the course of long work outside itself: the
    // pages done on the desktop's launcher entry, and a notice when long work ends unseen.
    virtual void ReportJob(const JobReport& report) = 0;

    // A message box captioned "信息：" with one OK button, no icon and no owner; returns when the
    // user has closed it.
    virtual void ShowMessage(const Text& text) = 0;
};

}  // namespace qm
