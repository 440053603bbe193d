#include "app/main_window.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <limits>

#include "app/addresses.h"
#include "app/caption_label.h"
#include "app/desktop.h"
#include "app/export_folder.h"
#include "harvest/export.h"
#include "harvest/harvest_jobs.h"
#include "harvest/removal.h"

namespace qm {

namespace {

constexpr int kColumnWidth = 155;

// Creates a control of the form at its place, named by its form name.
template <typename Control>
Control* Place(QWidget* parent, const QString& formName, const QRect& geometry) {
    auto* control = new Control(parent);
    control->setObjectName(formName);
    control->setGeometry(geometry);
    return control;
}

QPushButton* PlaceButton(QWidget* parent, const QString& formName, const QRect& geometry,
                         const QString& text) {
    auto* button = Place<QPushButton>(parent, formName, geometry);
    button->setText(text);
    button->setAutoDefault(false);
    return button;
}

template <typename Label = QLabel>
Label* PlaceLabel(QWidget* parent, const QString& formName, const QRect& geometry,
                  const QString& text, Qt::Alignment alignment) {
    auto* label = Place<Label>(parent, formName, geometry);
    label->setText(text);
    label->setAlignment(alignment);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

QLineEdit* PlaceEditBox(QWidget* parent, const QString& formName, const QRect& geometry,
                        const QString& text) {
    auto* edit = Place<QLineEdit>(parent, formName, geometry);
    edit->setText(text);
    edit->setMaxLength(std::numeric_limits<int>::max());  // any text, of any length
    return edit;
}

// A report view: one column, grid lines, one row selected at most, no sorting, no editing, no
// row header. Rows have one fixed height, so a million of them cost no measuring.
void ConfigureListView(QTableView* view) {
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSortingEnabled(false);
    view->setShowGrid(true);
    view->setWordWrap(false);
    view->setCornerButtonEnabled(false);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView* rows = view->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    const int rowHeight = view->fontMetrics().height() + 4;
    rows->setMinimumSectionSize(rowHeight);
    rows->setDefaultSectionSize(rowHeight);

    QHeaderView* columns = view->horizontalHeader();
    columns->setStretchLastSection(false);
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->resizeSection(0, kColumnWidth);
}

}  // namespace

MainWindow::MainWindow(std::string runDirectory) : runDirectory_(std::move(runDirectory)) {
    setWindowTitle(QStringLiteral("Quillmarsh"));
    // A title bar with the system menu and the close box only; the fixed size leaves nothing to
    // drag.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);

    BuildControls();
    shell_ = std::make_unique<WindowShell>(WindowShell::Controls{address_, pageCount_, status_});
    longWork_ = std::make_unique<LongWorkWatch>(*this);
    shell_->SetJobReportSink([this](const JobReport& report) { longWork_->JobReported(report); });
    context_ = std::make_unique<HarvestContext>(
        HarvestContext{.window = *shell_,
                       .results = results_,
                       .runDirectory = runDirectory_,
                       .exportDirectory = ExportDirectory(runDirectory_)});
    BindHandlers();

    // Esc closes the window from whichever control has the focus; no control claims the key.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildControls() {
    group_ = Place<QGroupBox>(this, QStringLiteral("分组框1"), {1, 2, 191, 303});
    group_->setTitle(QStringLiteral("邮箱QQ"));
    group_->setFocusPolicy(Qt::NoFocus);
    list_ = Place<QTableView>(group_, QStringLiteral("超级列表框1"), {9, 13, 174, 280});
    model_ = std::make_unique<ResultListModel>(results_);
    list_->setModel(model_.get());
    ConfigureListView(list_);

    removal_ =
        PlaceButton(this, QStringLiteral("按钮4"), {197, 15, 96, 40}, QStringLiteral("去重复"));
    qqJob_ =
        PlaceButton(this, QStringLiteral("按钮2"), {198, 58, 96, 40}, QStringLiteral("采集QQ"));
    emailJob_ =
        PlaceButton(this, QStringLiteral("按钮1"), {197, 104, 96, 40}, QStringLiteral("采集邮箱"));
    export_ =
        PlaceButton(this, QStringLiteral("按钮5"), {198, 148, 96, 40}, QStringLiteral("导出"));

    // 编辑框2 is created after 标签2 so that it lies on top of the spaces in the caption.
    pagesCaption_ = PlaceLabel<CaptionLabel>(this, QStringLiteral("标签2"), {205, 200, 96, 24},
                                             QStringLiteral("提取：       页"),
                                             Qt::AlignLeft | Qt::AlignVCenter);
    pageCount_ =
        PlaceEditBox(this, QStringLiteral("编辑框2"), {241, 202, 32, 19}, QStringLiteral("1"));
    pagesCaption_->SetCoveringControl(pageCount_);
    // 标签3 takes the free space below its 32 pixels, down to just above 编辑框1: the longest
    // status, "已采集：999999（9999页打开失败）", wraps to three lines in 96 pixels, which 32
    // cannot show. The whole text is also its tool tip (WindowShell::SetStatusText).
    status_ = PlaceLabel(this, QStringLiteral("标签3"), {198, 237, 96, 72}, QStringLiteral("0"),
                         Qt::AlignLeft | Qt::AlignTop);
    status_->setToolTip(status_->text());
    status_->setWordWrap(true);
    status_->setStyleSheet(QStringLiteral("color: #ff0000;"));  // kept red under every theme
    addressCaption_ = PlaceLabel(this, QStringLiteral("标签1"), {3, 308, 72, 32},
                                 QStringLiteral("帖吧地址："), Qt::AlignLeft | Qt::AlignVCenter);
    address_ = PlaceEditBox(this, QStringLiteral("编辑框1"), {63, 313, 225, 24}, {});
    subscribe_ = PlaceButton(this, QStringLiteral("按钮3"), {208, 348, 80, 24},
                             QStringLiteral("订阅更多软件"));
}

void MainWindow::BindHandlers() {
    connect(emailJob_, &QPushButton::clicked, this, [this] { StartEmailJob(*context_); });
    connect(qqJob_, &QPushButton::clicked, this, [this] { StartQqJob(*context_); });
    connect(removal_, &QPushButton::clicked, this, [this] {
        longWork_->RunRemoval([this] { StartRemoval(*context_); },
                              [this] { return status_->text(); });
    });
    connect(export_, &QPushButton::clicked, this, [this] { ExportResults(*context_); });
    connect(subscribe_, &QPushButton::clicked, this, [] { OpenSubscriptionPage(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Closing the window ends the program. The request is made here rather than left to the
    // last-window rule, which does not fire while a handler is handling events itself.
    QCoreApplication::quit();
}

void MainWindow::CentreOnScreen() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - kOuterWidth) / 2,
         area.y() + (area.height() - kOuterHeight) / 2);
}

void OpenSubscriptionPage() { OpenInBrowser(SubscriptionPageAddress); }

}  // namespace qm
