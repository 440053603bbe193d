/*
 * Turns a theme number into a palette read from compiled-in JSON and puts it on the whole
 * application together with the Fusion style and the shared style sheet. AttachTheme asks
 * ThemePalette, which parses the JSON anew on each call and passes the matching object to
 * PaletteFrom. Until a palette is found nothing is changed, so a failed lookup keeps both the look
 * and the number CurrentTheme returns.
 */
#include "app/theme.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStyleFactory>

// Resources of a static library are registered by hand.
static void RegisterThemeResources() { Q_INIT_RESOURCE(themes); }

namespace qm {

namespace {

int currentTheme = 0;

QByteArray ReadResource(const QString& path) {
    RegisterThemeResources();
    QFile file(path);
    // An unopenable resource reads as empty; for the palettes that parses to no themes, so
    // ThemePalette finds none.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct RoleName {
    const char* name;
    QPalette::ColorRole role;
};

constexpr RoleName kRoles[] = {
    {"window", QPalette::Window},
    {"windowText", QPalette::WindowText},
    {"base", QPalette::Base},
    {"alternateBase", QPalette::AlternateBase},
    {"text", QPalette::Text},
    {"button", QPalette::Button},
    {"buttonText", QPalette::ButtonText},
    {"brightText", QPalette::BrightText},
    {"light", QPalette::Light},
    {"midlight", QPalette::Midlight},
    {"mid", QPalette::Mid},
    {"dark", QPalette::Dark},
    {"shadow", QPalette::Shadow},
    {"highlight", QPalette::Highlight},
    {"highlightedText", QPalette::HighlightedText},
    {"link", QPalette::Link},
    {"linkVisited", QPalette::LinkVisited},
};

QPalette PaletteFrom(const QJsonObject& theme) {
    QPalette palette;
    for (const RoleName& entry : kRoles) {
        palette.setColor(entry.role, QColor(theme.value(QLatin1String(entry.name)).toString()));
    }
    // These roles have no entry in kRoles; they copy colours set by the loop, so they must come
    // after it.
    palette.setColor(QPalette::ToolTipBase, palette.color(QPalette::Base));
    palette.setColor(QPalette::ToolTipText, palette.color(QPalette::Text));
    const QColor disabledText(theme.value(QLatin1String("disabledText")).toString());
    palette.setColor(QPalette::PlaceholderText, disabledText);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        // setColor without a group fills the disabled group too, so this override has to follow
        // the loop or it would be lost.
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    return palette;
}

}  // namespace

std::optional<QPalette> ThemePalette(int number) {
    if (number < 1 || number > kThemeCount) return std::nullopt;
    const QJsonArray themes =
        QJsonDocument::fromJson(ReadResource(QStringLiteral(":/themes/palettes.json")))
            .object()
            .value(QLatin1String("themes"))
            .toArray();
    for (const auto& theme : themes) {
        // A missing or non-numeric "number" reads as 0, which the range check has already ruled
        // out, so such an entry never matches.
        if (theme.toObject().value(QLatin1String("number")).toInt() == number) {
            return PaletteFrom(theme.toObject());
        }
    }
    return std::nullopt;
}

// The themes are compiled in as resources: nothing has to be written beside the program first.
void AttachTheme(int number) {
    const std::optional<QPalette> palette = ThemePalette(number);
    if (!palette) return;
    // The palettes are made for the Fusion style, which every platform has.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
    }
    // Set after the style, because changing the style can reset the application's palette.
    QApplication::setPalette(*palette);
    qApp->setStyleSheet(QString::fromUtf8(ReadResource(QStringLiteral(":/themes/theme.qss"))));
    currentTheme = number;
}

int CurrentTheme() { return currentTheme; }

}  // namespace qm
