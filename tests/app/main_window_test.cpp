// MainWindow: the controls of the form with their names, kinds, places and texts; the window's
// size and buttons; focus and keyboard rules; the list's view; 按钮3.
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/desktop.h"
#include "app/theme.h"
#include "test_application.h"
#include "text/codepage.h"

namespace qm {
namespace {

using testing_support::FindControl;

class MainWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        testing_support::TestApplication();
        SetBrowserOpener([this](const QUrl& url) { opened.push_back(url.toString()); });
        window = std::make_unique<MainWindow>("/tmp");
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override { SetBrowserOpener({}); }

    QWidget* Control(const char* formName) const {
        QWidget* control = FindControl(*window, formName);
        EXPECT_NE(control, nullptr) << formName;
        return control;
    }

    // Whether any pixel of the window's picture inside area is much darker than the face.
    bool HasInk(const QRect& area) const {
        const QImage image = window->grab().toImage();
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (qGray(image.pixel(x, y)) < 110) return true;
            }
        }
        return false;
    }

    std::vector<QString> opened;
    std::unique_ptr<MainWindow> window;
};

struct FormControl {
    const char* name;
    const char* kind;
    const char* parent;  // form name of the containing control, or "" for the window
    QRect place;
    const char* text;
};

const FormControl kForm[] = {
    {"分组框1", "QGroupBox", "", {1, 2, 191, 303}, "邮箱QQ"},
    {"超级列表框1", "QTableView", "分组框1", {9, 13, 174, 280}, ""},
    {"按钮4", "QPushButton", "", {197, 15, 96, 40}, "去重复"},
    {"按钮2", "QPushButton", "", {198, 58, 96, 40}, "采集QQ"},
    {"按钮1", "QPushButton", "", {197, 104, 96, 40}, "采集邮箱"},
    {"按钮5", "QPushButton", "", {198, 148, 96, 40}, "导出"},
    {"标签2", "QLabel", "", {205, 200, 96, 24}, "提取：       页"},
    {"编辑框2", "QLineEdit", "", {241, 202, 32, 19}, "1"},
    // 标签3 reaches down into the free space below it, so the longest status fits.
    {"标签3", "QLabel", "", {198, 237, 96, 72}, "0"},
    {"标签1", "QLabel", "", {3, 308, 72, 32}, "帖吧地址："},
    {"编辑框1", "QLineEdit", "", {63, 313, 225, 24}, ""},
    {"按钮3", "QPushButton", "", {208, 348, 80, 24}, "订阅更多软件"},
};

const char* const kFocusable[] = {"超级列表框1", "按钮4",   "按钮2",   "按钮1",
                                  "按钮5",       "编辑框2", "编辑框1", "按钮3"};

TEST_F(MainWindowTest, EveryControlOfTheFormHasItsNameKindPlaceAndText) {
    for (const FormControl& expected : kForm) {
        SCOPED_TRACE(expected.name);
        QWidget* control = Control(expected.name);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->inherits(expected.kind)) << control->metaObject()->className();
        const QWidget* parent = control->parentWidget();
        EXPECT_EQ(parent->objectName().toStdString(), expected.parent[0] ? expected.parent : "");
        if (!expected.parent[0]) {
            EXPECT_EQ(parent, window.get());
        }
        EXPECT_EQ(control->geometry(), expected.place);
        EXPECT_TRUE(control->isVisible());
        const char* textProperty = control->inherits("QGroupBox") ? "title" : "text";
        if (!control->inherits("QTableView")) {
            EXPECT_EQ(control->property(textProperty).toString().toStdString(), expected.text);
        }
    }
    EXPECT_EQ(window->findChildren<QPushButton*>().size(), 5);
    EXPECT_EQ(window->findChildren<QLineEdit*>().size(), 2);
    EXPECT_EQ(window->findChildren<QLabel*>().size(), 3);
}

TEST_F(MainWindowTest, WindowHasItsTitleAFixedSizeAndACloseBoxOnly) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillmarsh"));
    // The client area: the outer 306 x 408 less a 3-pixel frame on each side and a 22-pixel
    // title bar, 300 x 380; it is fixed, so neither smaller nor larger.
    EXPECT_EQ(window->size(), QSize(300, 380));
    EXPECT_EQ(window->minimumSize(), QSize(300, 380));
    EXPECT_EQ(window->maximumSize(), QSize(300, 380));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);
    // The client area holds every control (the form places 标签2 one blank pixel column past it).
    for (const FormControl& control : kForm) {
        const QWidget* widget = Control(control.name);
        const QRect inWindow(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        EXPECT_TRUE(window->rect().contains(inWindow.adjusted(0, 0, -1, 0))) << control.name;
    }
}

// The window's outer 306 x 408 centred on the tests' 800 x 600 screen: left (800 - 306) / 2 =
// 247, top (600 - 408) / 2 = 96. Centring the client area's 300 x 380 instead would give 250, 110,
// and the offscreen platform's own frame (2 pixels a side, 304 x 384) 248, 108.
TEST_F(MainWindowTest, CentringUsesTheOuterSize) {
    ASSERT_EQ(window->screen()->geometry(), QRect(0, 0, 800, 600)) << "the tests' screen";
    window->move(5, 5);
    window->CentreOnScreen();
    EXPECT_EQ(window->pos(), QPoint(247, 96));
    EXPECT_EQ(window->size(), QSize(300, 380));
}

TEST_F(MainWindowTest, LabelsAndTheGroupBoxTakeNoFocusTabVisitsTheRest) {
    for (const char* name : {"分组框1", "标签1", "标签2", "标签3"}) {
        EXPECT_EQ(Control(name)->focusPolicy(), Qt::NoFocus) << name;
    }
    std::set<std::string> visited;
    Control("编辑框1")->setFocus();
    for (int step = 0; step < 20; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.insert(QApplication::focusWidget()->objectName().toStdString());
    }
    EXPECT_EQ(visited, std::set<std::string>(std::begin(kFocusable), std::end(kFocusable)));
}

TEST_F(MainWindowTest, EnterMovesNoFocusAndStartsNothing) {
    for (const char* name : kFocusable) {
        QWidget* control = Control(name);
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Return);
        QTest::keyClick(control, Qt::Key_Enter);
        EXPECT_EQ(QApplication::focusWidget(), control) << name;
        EXPECT_TRUE(window->isVisible()) << name;
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(MainWindowTest, StatusLabelDrawsRedAndTheOtherLabelsDoNot) {
    EXPECT_GT(testing_support::RedPixels(Control("标签3")), 0);
    EXPECT_EQ(testing_support::RedPixels(Control("标签1")), 0);
    EXPECT_EQ(testing_support::RedPixels(Control("标签2")), 0);
}

// Every status a job or the removal writes, at its longest, is readable whole under the start
// theme and its font: laid out by the label's own font with word wrap, it stays inside the
// label, and the label covers no other control. The text is also the label's tool tip.
TEST_F(MainWindowTest, TheWholeStatusFitsItsLabelUnderTheStartTheme) {
    AttachTheme(13);  // the theme the program starts in
    auto* status = FindControl<QLabel>(*window, "标签3");
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(status->wordWrap());
    for (const FormControl& other : kForm) {
        if (std::string_view(other.name) == "标签3") continue;
        const QWidget* control = Control(other.name);
        const QRect inWindow(control->mapTo(window.get(), QPoint(0, 0)), control->size());
        EXPECT_FALSE(status->geometry().intersects(inWindow)) << other.name;
    }
    const char* const texts[] = {
        "已采集：999999（9999页打开失败）",
        "已采集：12345（123页打开失败）",
        "已采集：2000（20页打开失败）",
        "已采集：999999",
        "采集第2147483647页",
        "正在去重复",
        "剩于：999999",
        "正在采集",
    };
    for (const char* text : texts) {
        const Text status8 = FromUtf16(Utf8ToUtf16(text));
        window->Shell().SetStatusText(status8);
        const QString shown = QString::fromUtf8(text);
        ASSERT_EQ(status->text().toStdString(), text);
        EXPECT_EQ(status->toolTip().toStdString(), text);
        const QRect area = status->contentsRect();
        const QRect needed = QFontMetrics(status->font())
                                 .boundingRect(area, Qt::TextWordWrap | status->alignment(), shown);
        EXPECT_TRUE(area.contains(needed))
            << text << ": needs " << needed.width() << " x " << needed.height() << " at "
            << needed.x() << ", " << needed.y() << "; the label has " << area.width() << " x "
            << area.height();
    }
}

TEST_F(MainWindowTest, PageCountBoxLiesOverTheSpacesOfItsCaption) {
    const QRect caption = Control("标签2")->geometry();
    const QRect box = Control("编辑框2")->geometry();
    EXPECT_TRUE(caption.contains(box));
    // The words before the box and the word after it are both to be seen.
    EXPECT_TRUE(
        HasInk(QRect(caption.left(), box.top(), box.left() - caption.left(), box.height())));
    const QRect after(box.right() + 1, box.top(), window->width() - box.right() - 1, box.height());
    EXPECT_TRUE(HasInk(after));
}

TEST_F(MainWindowTest, EditBoxesTakeAnyTextOfAnyLength) {
    auto* pages = FindControl<QLineEdit>(*window, "编辑框2");
    auto* address = FindControl<QLineEdit>(*window, "编辑框1");
    pages->clear();
    QTest::keyClicks(pages, "-3x ");
    EXPECT_EQ(pages->text(), QStringLiteral("-3x "));
    const QString longText(100000, QLatin1Char('a'));
    address->clear();
    address->insert(longText);
    EXPECT_EQ(address->text(), longText);
    EXPECT_EQ(address->echoMode(), QLineEdit::Normal);
}

TEST_F(MainWindowTest, ListIsAOneColumnReportViewThatNeitherSortsNorEdits) {
    auto* view = FindControl<QTableView>(*window, "超级列表框1");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->model(), nullptr);
    EXPECT_EQ(view->model()->columnCount(), 1);
    EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("邮箱QQ"));
    EXPECT_EQ(view->columnWidth(0), 155);
    EXPECT_TRUE(view->horizontalHeader()->isVisible());
    EXPECT_FALSE(view->verticalHeader()->isVisible());
    EXPECT_TRUE(view->showGrid());
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(view->isSortingEnabled());

    for (const char* row : {"b@x.cn", "a@x.cn", "c@x.cn"}) window->Results().AppendRow(row);
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->model()->rowCount() == 3; }, 5000));
    EXPECT_FALSE(view->selectionModel()->hasSelection());

    // Clicking the header changes neither the order nor the selection.
    const int headerY = view->horizontalHeader()->height() / 2;
    QTest::mouseClick(view->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(20, headerY));
    EXPECT_FALSE(view->selectionModel()->hasSelection());
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QStringLiteral("b@x.cn"));

    // A double click edits nothing; a click selects one row.
    const QRect second = view->visualRect(view->model()->index(1, 0));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(view->model()->index(1, 0).data().toString(), QStringLiteral("a@x.cn"));
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 1);
    EXPECT_FALSE(view->model()->flags(view->model()->index(1, 0)) & Qt::ItemIsEditable);
}

TEST_F(MainWindowTest, SubscriptionButtonOpensTheSubscriptionPageOncePerPress) {
    auto* button = FindControl<QPushButton>(*window, "按钮3");
    for (int press = 1; press <= 3; ++press) {
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(opened.size(), static_cast<std::size_t>(press));
        EXPECT_EQ(opened.back().toStdString(), "https://www.example.org/subscribe");
    }
}

class EscapeTest : public MainWindowTest, public testing::WithParamInterface<const char*> {};

TEST_P(EscapeTest, EscClosesTheWindowFromThisControl) {
    QWidget* control = Control(GetParam());
    control->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), control);
    QTest::keyClick(control, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// A form name in ASCII for the test's name: 按钮5 is Button5.
std::string AsciiFormName(const testing::TestParamInfo<const char*>& info) {
    static const std::pair<std::string_view, const char*> kKinds[] = {
        {"超级列表框", "ListView"}, {"按钮", "Button"}, {"编辑框", "EditBox"}};
    const std::string_view name = info.param;
    for (const auto& [kind, ascii] : kKinds) {
        if (name.starts_with(kind)) return ascii + std::string(name.substr(kind.size()));
    }
    return "Control" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(EveryFocusableControl, EscapeTest, testing::ValuesIn(kFocusable),
                         AsciiFormName);

}  // namespace
}  // namespace qm
