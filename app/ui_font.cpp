#include "app/ui_font.h"

#include <QApplication>
#include <QFont>
#include <QStringList>

namespace qm {

void UseUiFont() {
    const QStringList families =
        QString::fromUtf8(QM_UI_FONT_FAMILIES).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (families.isEmpty()) return;
    QFont font = QApplication::font();
    font.setFamilies(families);
    if (QM_UI_FONT_POINTS > 0) font.setPointSize(QM_UI_FONT_POINTS);
    QApplication::setFont(font);
}

}  // namespace qm
