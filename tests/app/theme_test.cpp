// The program's themes: every theme in the table applies cleanly and stays legible, with the
// status label red; a number outside the table changes nothing.
#include "app/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <climits>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "test_application.h"

namespace qm {
namespace {

using testing_support::FindControl;
using testing_support::RedPixels;

// Puts themes on the running application with a MainWindow shown, compares palette, style sheet
// and theme number with what ThemePalette gives, and measures contrast from the palettes alone.
// The theme belongs to the whole application, not to the fixture's window, so one test's theme can
// still be in force in the next. The tests therefore attach what they need or compare with values
// taken just before.
constexpr int kThemes = 33;  // the table's themes, numbered from 1

// Relative luminance of an sRGB colour: each channel, from 0 to 1, is made linear and then
// weighted. The weights add up to 1, so black gives 0, white 1 and pure red 0.2126.
double Luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter, and 0.05 keeps
// black from dividing by zero. White on black gives 1.05 / 0.05 = 21; equal colours give 1.
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class ThemeTest : public testing::Test {
  protected:
    void SetUp() override {
        testing_support::TestApplication();
        window = std::make_unique<MainWindow>("/tmp");
        window->show();
    }
    std::unique_ptr<MainWindow> window;
};

TEST_F(ThemeTest, EveryThemeAppliesWithoutWarningsAndKeepsTheStatusLabelRed) {
    QLabel* status = FindControl<QLabel>(*window, "标签3");
    ASSERT_NE(status, nullptr);
    testing_support::WarningRecorder warnings;
    for (int number = 1; number <= kThemes; ++number) {
        SCOPED_TRACE(number);
        AttachTheme(number);
        window->grab();  // polishes and draws every control under the new sheet
        EXPECT_EQ(CurrentTheme(), number);
        const std::optional<QPalette> palette = ThemePalette(number);
        // An empty optional must end the test here, because the lines below dereference it.
        ASSERT_TRUE(palette);
        EXPECT_FALSE(qApp->styleSheet().isEmpty());
        EXPECT_EQ(QApplication::palette().color(QPalette::Window),
                  palette->color(QPalette::Window));
        EXPECT_EQ(window->palette().color(QPalette::Base), palette->color(QPalette::Base));
        EXPECT_GT(RedPixels(status), 0);
    }
    EXPECT_EQ(warnings.Messages(), std::vector<std::string>());
}

TEST_F(ThemeTest, ThemesAreDistinctAndLegible) {
    std::set<std::string> seen;
    for (int number = 1; number <= kThemes; ++number) {
        SCOPED_TRACE(number);
        const std::optional<QPalette> p = ThemePalette(number);
        ASSERT_TRUE(p);
        for (QPalette::ColorRole role :
             {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
              QPalette::Button, QPalette::Highlight, QPalette::Mid}) {
            EXPECT_TRUE(p->color(role).isValid()) << role;
        }
        // Each name is a fixed-width #rrggbb, so two themes share a key only if all three colours
        // match.
        std::string key;
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Highlight}) {
            key += p->color(role).name().toStdString();
        }
        EXPECT_TRUE(seen.insert(key).second);
        EXPECT_GE(Contrast(p->color(QPalette::Text), p->color(QPalette::Base)), 7.0);
        EXPECT_GE(Contrast(p->color(QPalette::WindowText), p->color(QPalette::Window)), 7.0);
        EXPECT_GE(Contrast(p->color(QPalette::ButtonText), p->color(QPalette::Button)), 7.0);
        EXPECT_GE(Contrast(p->color(QPalette::HighlightedText), p->color(QPalette::Highlight)),
                  4.0);
        // Red has luminance 0.2126, so a ratio of 3 leaves the window colour two ranges: about
        // 0.738 and up, or about 0.037 and below.
        EXPECT_GE(Contrast(QColor(255, 0, 0), p->color(QPalette::Window)), 3.0);  // StatusLabel
    }
}

TEST_F(ThemeTest, NumbersOutsideTheTableChangeNothing) {
    for (const int before : {0, 5}) {
        // 0 attaches nothing: that round starts from the theme already in force, whichever it is.
        if (before) AttachTheme(before);
        for (const int number : {0, 34, -1, INT_MIN, INT_MAX}) {
            SCOPED_TRACE(testing::Message() << "theme " << before << ", then " << number);
            const QPalette palette = QApplication::palette();
            const QString sheet = qApp->styleSheet();
            const QString style = QApplication::style()->name();
            const int current = CurrentTheme();
            AttachTheme(number);
            EXPECT_EQ(QApplication::palette(), palette);
            EXPECT_EQ(qApp->styleSheet(), sheet);
            EXPECT_EQ(QApplication::style()->name(), style);
            EXPECT_EQ(CurrentTheme(), current);
            EXPECT_FALSE(ThemePalette(number));
        }
    }
}

}  // namespace
}  // namespace qm
