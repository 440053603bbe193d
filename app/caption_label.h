// A label whose caption has a run of spaces with a control lying over it ("提取：       页" around
// the page-count box). Fonts differ in how wide a space is, so the words after the spaces are
// drawn where they clear the control, however narrow the spaces are; the text stays as given.
#pragma once

#include <QLabel>

namespace qm {

class CaptionLabel : public QLabel {
    Q_OBJECT

  public:
    using QLabel::QLabel;

    // The control lying over the spaces; it must be a sibling of the label.
    void SetCoveringControl(const QWidget* control);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const QWidget* covering_ = nullptr;
};

}  // namespace qm
