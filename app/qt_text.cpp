/*
 * Converts both ways through UTF-16, QString's own form, leaving the code page work to ToUtf16 and
 * FromUtf16.
 */
#include "app/qt_text.h"

#include "text/codepage.h"

namespace qm {

QString TextToQString(std::string_view text) { return QString::fromStdU16String(ToUtf16(text)); }

Text QStringToText(const QString& string) {
    // The view borrows the string's buffer without copying; size() counts UTF-16 units, as the
    // view expects.
    return FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(string.utf16()),
                                         static_cast<std::size_t>(string.size())));
}

}  // namespace qm
