/*
 * Paints a caption in two pieces, the words before its first space and those after its last, so
 * the second can shift clear of the covering control. SetCoveringControl stores the control and
 * requests a repaint; paintEvent reads its geometry afresh on each paint.
 */
#include "app/caption_label.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace qm {

namespace {
constexpr int kGap = 2;  // between the covering control and the words after it
}

void CaptionLabel::SetCoveringControl(const QWidget* control) {
    covering_ = control;
    update();
}

void CaptionLabel::paintEvent(QPaintEvent* event) {
    const QString caption = text();
    const qsizetype firstSpace = caption.indexOf(QLatin1Char(' '));
    const qsizetype lastSpace = caption.lastIndexOf(QLatin1Char(' '));
    if (!covering_ || firstSpace < 0) {
        QLabel::paintEvent(event);
        return;
    }
    const QFontMetrics metrics(font());
    // Both positions are in the shared parent's coordinates, so subtracting x() gives a label
    // offset. A label at 205 with a 32-pixel box at 241 gives 272 + 1 + 2 - 205 = 70.
    const int clear = covering_->geometry().right() + 1 + kGap - x();
    // Where the spaces are wide enough, the tail keeps its natural place.
    const int tailLeft = std::max(metrics.horizontalAdvance(caption.left(lastSpace + 1)), clear);

    QPainter painter(this);
    const QRect area = contentsRect();
    const Qt::Alignment alignment = Qt::AlignLeft | (this->alignment() & Qt::AlignVertical_Mask);
    style()->drawItemText(&painter, area, alignment, palette(), isEnabled(),
                          caption.left(firstSpace), foregroundRole());
    style()->drawItemText(&painter, area.adjusted(tailLeft, 0, 0, 0), alignment, palette(),
                          isEnabled(), caption.mid(lastSpace + 1), foregroundRole());
}

}  // namespace qm
