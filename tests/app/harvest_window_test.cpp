// The harvest buttons end to end in the real window: typed address and page count, a click, the
// rows the list shows and the status the label ends with, against a local server.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "app/main_window.h"
#include "support/test_server.h"
#include "test_application.h"

namespace qm {
namespace {

using testing_support::FindControl;

constexpr std::string_view kPage1 =
    "<html><head><meta charset=\"utf-8\"></head><body>"
    "楼主好人，求资源发我邮箱Alice.Smith@Example.COM谢谢。我的邮箱是abc@163.com，QQ 123456789"
    "</body></html>";
constexpr std::string_view kPage2 =
    "<html><body>第二页 bob+forum@mail-host.example.cn 顶</body></html>";

class HarvestWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        testing_support::TestApplication();
        server_.Routes().Get("/p/thread", [this](const httplib::Request& request,
                                                 httplib::Response& response) {
            ++requests_;
            if (holdFirstPages_) {
                // Hold every job's first page until two jobs are waiting for it, so that both
                // have emptied the list before either appends.
                std::unique_lock lock(gate_);
                ++waiting_;
                released_.notify_all();
                released_.wait(lock, [this] { return waiting_ >= 2; });
            }
            const bool first = request.get_param_value("pn") == "1";
            response.set_content(std::string(first ? kPage1 : kPage2), "text/html; charset=utf-8");
        });
        server_.Start();
        window_ = std::make_unique<MainWindow>("/tmp");
        window_->show();
        Edit("编辑框1")->setText(QString::fromStdString(server_.Url("/p/thread")));
    }

    QLineEdit* Edit(const char* name) { return FindControl<QLineEdit>(*window_, name); }
    QString Status() { return FindControl<QLabel>(*window_, "标签3")->text(); }
    void Click(const char* name) {
        QTest::mouseClick(FindControl<QPushButton>(*window_, name), Qt::LeftButton);
    }
    QStringList ShownRows() {
        QAbstractItemModel* model = FindControl<QTableView>(*window_, "超级列表框1")->model();
        QStringList rows;
        for (int i = 0; i < model->rowCount(); ++i) rows << model->index(i, 0).data().toString();
        return rows;
    }
    // Handles the window's events until the status names the final count and the list shows
    // that many rows.
    bool WaitForFinalCount(const QString& status) {
        return QTest::qWaitFor(
            [&] { return Status() == status && ShownRows().size() == status.mid(4).toInt(); },
            10000);
    }

    test::LocalHttpServer server_;
    std::atomic<int> requests_{0};
    bool holdFirstPages_ = false;
    std::mutex gate_;
    std::condition_variable released_;
    int waiting_ = 0;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(HarvestWindowTest, EmailButtonHarvestsThePagesWhileTheWindowStaysResponsive) {
    Edit("编辑框2")->setText("2");
    Click("按钮1");
    ASSERT_TRUE(WaitForFinalCount("已采集：3"));
    EXPECT_EQ(ShownRows(), (QStringList{"Alice.Smith@Example.COM", "abc@163.com",
                                        "bob+forum@mail-host.example.cn"}));
    EXPECT_EQ(requests_, 2);
}

TEST_F(HarvestWindowTest, QqButtonFetchesOnePageAndIgnoresThePageCount) {
    Edit("编辑框1")->setText(QString::fromStdString(server_.Url("/p/thread?pn=1")));
    Edit("编辑框2")->setText("5");
    Click("按钮2");
    ASSERT_TRUE(WaitForFinalCount("已采集：1"));
    EXPECT_EQ(ShownRows(), QStringList{"123456789"});
    EXPECT_EQ(requests_, 1);
}

TEST_F(HarvestWindowTest, TwoQuickPressesRunTwoHarvestsOverTheSameList) {
    holdFirstPages_ = true;
    Edit("编辑框2")->setText("1");
    Click("按钮1");
    Click("按钮1");
    // Both jobs emptied the list before either appended, so every address stands twice; the
    // job that ends last counts the rows of both.
    ASSERT_TRUE(WaitForFinalCount("已采集：4"));
    QStringList rows = ShownRows();
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"Alice.Smith@Example.COM", "Alice.Smith@Example.COM",
                                 "abc@163.com", "abc@163.com"}));
}

}  // namespace
}  // namespace qm
