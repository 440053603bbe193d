// What the program tells the Windows desktop about long work: the progress bar on the window's
// taskbar button while e-mail harvests run, and the notice from the notification area (with the
// taskbar button flashing) when a harvest or a removal that ran long ends while the window is not
// the active window.
//
// The taskbar is seen through COM, as the program reaches it: this test registers a taskbar
// object of its own for the shell's class (CLSID_TaskbarList) in its process, so the program's
// CoCreateInstance gets it and every call arrives here. The notice and the flashing go through
// the program's replaceable desktop functions. The long-work watch is the window's own, fed the
// reports that harvest jobs make.
#include <gtest/gtest.h>
#include <shobjidl.h>
#include <windows.h>

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../test_application.h"
#include "app/desktop.h"
#include "app/launcher_entry.h"
#include "app/long_work.h"
#include "app/qt_text.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// One call of the taskbar object.
struct TaskbarCall {
    enum Kind { Init, State, Value } kind;
    HWND button = nullptr;
    TBPFLAG state = TBPF_NOPROGRESS;
    ULONGLONG done = 0;
    ULONGLONG total = 0;
};

// The taskbar object: records the calls the progress bar is made of and refuses the rest. It
// lives as long as the test program, so counting references is not needed.
class RecordingTaskbar final : public ITaskbarList3, public IClassFactory {
  public:
    std::vector<TaskbarCall> calls;

    // IUnknown, for both interfaces.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (id == IID_IUnknown || id == IID_ITaskbarList || id == IID_ITaskbarList2 ||
            id == IID_ITaskbarList3) {
            *object = static_cast<ITaskbarList3*>(this);
        } else if (id == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // IClassFactory: every instance is this one.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** object) override {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return QueryInterface(id, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

    // What the progress bar uses.
    HRESULT STDMETHODCALLTYPE HrInit() override {
        calls.push_back({TaskbarCall::Init});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgressState(HWND button, TBPFLAG state) override {
        calls.push_back({TaskbarCall::State, button, state});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgressValue(HWND button, ULONGLONG done,
                                               ULONGLONG total) override {
        calls.push_back({TaskbarCall::Value, button, TBPF_NORMAL, done, total});
        return S_OK;
    }

    // The rest of the taskbar, which the program has no business calling.
    HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return Refused(); }
    HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return Refused(); }
    HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return Refused(); }
    HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return Refused(); }
    HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override { return Refused(); }
    HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return Refused(); }
    HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return Refused(); }
    HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return Refused(); }
    HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return Refused(); }
    HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override {
        return Refused();
    }
    HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override {
        return Refused();
    }
    HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return Refused(); }
    HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return Refused(); }
    HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return Refused(); }
    HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return Refused(); }

    int refused = 0;

  private:
    HRESULT Refused() {
        ++refused;
        return E_NOTIMPL;
    }
};

// Registered once, on the test program's main thread (the window's thread), before any window
// asks for the taskbar.
RecordingTaskbar& Taskbar() {
    static RecordingTaskbar* taskbar = [] {
        auto* created = new RecordingTaskbar;
        DWORD cookie = 0;
        const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        const HRESULT registered =
            CoRegisterClassObject(CLSID_TaskbarList, static_cast<IClassFactory*>(created),
                                  CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
        return SUCCEEDED(initialised) && SUCCEEDED(registered) ? created : nullptr;
    }();
    return *taskbar;
}

// One notice as the notification area would have shown it.
struct TrayNotice {
    QString title;
    QString body;
    QSystemTrayIcon* icon;
};

class DesktopTaskbarTest : public testing::Test {
  protected:
    void SetUp() override {
        testing_support::TestApplication();
        Taskbar().calls.clear();
        SetAttentionRequester([this](QWidget& window) { attention_.push_back(&window); });
        SetTrayMessageShower(
            [this](QSystemTrayIcon& icon, const QString& title, const QString& body) {
                notices_.push_back({title, body, &icon});
            });
        window_ = std::make_unique<QWidget>();
        window_->show();
        watch_ = std::make_unique<LongWorkWatch>(*window_);
    }
    void TearDown() override {
        SetAttentionRequester({});
        SetTrayMessageShower({});
    }

    // A job's report, named by one of the test's addresses.
    JobReport Report(const void* job, int done, int count, bool ended = false,
                     const QString& status = {}) {
        return {.job = job,
                .pagesDone = done,
                .pageCount = count,
                .ended = ended,
                .finalStatus = QStringToText(status)};
    }
    // Another window takes the activation, or the window under test does.
    void MakeWindowActive(bool active) {
        if (!other_) other_ = std::make_unique<QWidget>();
        QWidget* target = active ? window_.get() : other_.get();
        target->show();
        target->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(target));
        ASSERT_EQ(window_->isActiveWindow(), active);
    }
    QSystemTrayIcon* NoticeIcon() { return window_->findChild<QSystemTrayIcon*>(); }

    std::vector<QWidget*> attention_;
    std::vector<TrayNotice> notices_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<QWidget> other_;
    std::unique_ptr<LongWorkWatch> watch_;
    const int job_ = 0;  // its address names the job
};

TEST_F(DesktopTaskbarTest, ThreePageHarvestShowsRisingProgressOnTheButtonThenClearsIt) {
    ASSERT_NE(&Taskbar(), nullptr) << "the test's taskbar object could not be registered";
    const HWND button = reinterpret_cast<HWND>(window_->winId());
    // Pages slower than the bar's interval, so each one's progress may reach the taskbar.
    watch_->JobReported(Report(&job_, 0, 3));
    for (int page = 1; page <= 3; ++page) {
        QTest::qWait(300);
        watch_->JobReported(Report(&job_, page, 3));
    }
    watch_->JobReported(Report(&job_, 3, 3, true, QStringLiteral("已采集：9")));

    const std::vector<TaskbarCall>& calls = Taskbar().calls;
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(Taskbar().refused, 0);
    ULONGLONG last = 0;
    int between = 0;
    bool stateShown = false;
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        const TaskbarCall& call = calls[i];
        if (call.kind == TaskbarCall::Init) continue;  // once, on the program's first use
        EXPECT_EQ(call.button, button) << i;
        if (call.kind == TaskbarCall::State) {
            EXPECT_EQ(call.state, TBPF_NORMAL) << i;
            stateShown = true;
            continue;
        }
        ASSERT_GT(call.total, 0u);
        // Thirds of the bar, as far as its range can show them.
        const double thirds =
            3.0 * static_cast<double>(call.done) / static_cast<double>(call.total);
        EXPECT_NEAR(thirds, std::round(thirds), 3e-4) << call.done << " of " << call.total;
        EXPECT_GE(call.done, last) << i;
        EXPECT_LE(call.done, call.total) << i;
        last = call.done;
        if (call.done > 0 && call.done < call.total) ++between;
    }
    EXPECT_TRUE(stateShown);
    EXPECT_GE(between, 1) << "no progress between the start and the end";
    EXPECT_EQ(calls.back().kind, TaskbarCall::State);
    EXPECT_EQ(calls.back().state, TBPF_NOPROGRESS);
    EXPECT_EQ(calls.back().button, button);
}

// Which ends give notice: long work (the threshold shortened to nothing) ending while another
// window is active does; an active window, or work shorter than the threshold, does not. A
// notice comes from the program's icon, which stays until the user is back in the window.
TEST_F(DesktopTaskbarTest, NoticeComesFromTheNotificationAreaOnlyForLongWorkEndingUnseen) {
    struct Case {
        const char* name;
        bool shortened;  // threshold 0 instead of 10 s
        bool active;
        bool removal;  // a removal instead of a harvest
        QString status;
    };
    for (const Case& c : {
             Case{"harvest unseen", true, false, false, "已采集：3"},
             Case{"removal unseen", true, false, true, "剩于：3"},
             Case{"harvest seen", true, true, false, "已采集：3"},
             Case{"short harvest", false, false, false, "已采集：3"},
         }) {
        SCOPED_TRACE(c.name);
        notices_.clear();
        attention_.clear();
        watch_->SetNoticeThreshold(c.shortened ? 0ms : LongWorkWatch::kDefaultThreshold);
        MakeWindowActive(c.active);
        if (c.removal) {
            watch_->RunRemoval([] { QTest::qWait(20); }, [&] { return c.status; });
        } else {
            watch_->JobReported(Report(&job_, 0, 1));
            QTest::qWait(20);
            watch_->JobReported(Report(&job_, 1, 1, true, c.status));
        }

        const bool noticed = c.shortened && !c.active;
        ASSERT_EQ(notices_.size(), noticed ? 1u : 0u);
        EXPECT_EQ(attention_,
                  noticed ? std::vector<QWidget*>{window_.get()} : std::vector<QWidget*>{});
        if (!noticed) continue;
        const TrayNotice& notice = notices_.front();
        EXPECT_EQ(notice.title, "Quillmarsh");
        EXPECT_EQ(notice.body, c.status);
        ASSERT_EQ(notice.icon, NoticeIcon());
        EXPECT_TRUE(notice.icon->isVisible());
        EXPECT_FALSE(notice.icon->icon().isNull()) << "the program's icon from its resources";
        EXPECT_EQ(notice.icon->toolTip(), "Quillmarsh");

        MakeWindowActive(true);
        EXPECT_FALSE(notice.icon->isVisible()) << "the icon stayed after the user came back";
    }
}

}  // namespace
}  // namespace qm
