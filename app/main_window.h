// MainWindow: the program's only window, with its controls at their fixed places, the result
// list's view, and the buttons bound to their handlers.
#pragma once

#include <QWidget>
#include <chrono>
#include <memory>
#include <string>

#include "app/long_work.h"
#include "app/result_list_model.h"
#include "app/window_shell.h"
#include "harvest/harvest_context.h"
#include "harvest/result_list.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace qm {

class CaptionLabel;

class MainWindow : public QWidget {
    Q_OBJECT

  public:
    // The outer size is 306 x 408 with frame and title bar; the client area is what a 3-pixel
    // frame and a 22-pixel title bar leave of it.
    static constexpr int kOuterWidth = 306;
    static constexpr int kOuterHeight = 408;
    static constexpr int kClientWidth = 300;
    static constexpr int kClientHeight = 380;

    // runDirectory: the directory of the program file, handed to the harvesting routines.
    explicit MainWindow(std::string runDirectory);
    ~MainWindow() override;

    // Places the window at the centre of its screen, reckoned from the outer size.
    void CentreOnScreen();

    Window& Shell() { return *shell_; }
    ResultList& Results() { return results_; }
    HarvestContext& Context() { return *context_; }

    // How long a harvest or a removal must run for its end to be noticed when the window is not
    // the active window; LongWorkWatch::kDefaultThreshold unless changed.
    void SetLongWorkThreshold(std::chrono::milliseconds threshold) {
        longWork_->SetNoticeThreshold(threshold);
    }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildControls();
    void BindHandlers();

    ResultList results_;  // declared first: the model and the handlers use it
    std::unique_ptr<ResultListModel> model_;
    std::unique_ptr<WindowShell> shell_;
    std::unique_ptr<HarvestContext> context_;
    std::unique_ptr<LongWorkWatch> longWork_;
    std::string runDirectory_;

    QGroupBox* group_ = nullptr;            // 分组框1
    QTableView* list_ = nullptr;            // 超级列表框1
    QPushButton* removal_ = nullptr;        // 按钮4
    QPushButton* qqJob_ = nullptr;          // 按钮2
    QPushButton* emailJob_ = nullptr;       // 按钮1
    QPushButton* export_ = nullptr;         // 按钮5
    CaptionLabel* pagesCaption_ = nullptr;  // 标签2
    QLineEdit* pageCount_ = nullptr;        // 编辑框2
    QLabel* status_ = nullptr;              // 标签3, StatusLabel
    QLabel* addressCaption_ = nullptr;      // 标签1
    QLineEdit* address_ = nullptr;          // 编辑框1
    QPushButton* subscribe_ = nullptr;      // 按钮3
};

// The click handler of 按钮3: opens SubscriptionPageAddress in the browser.
void OpenSubscriptionPage();

}  // namespace qm
