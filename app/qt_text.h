// Text (code page 936 bytes) to and from QString. The only place where the program's texts meet
// Qt's strings.
#pragma once

#include <QString>
#include <string_view>

#include "text/text.h"

namespace qm {

QString TextToQString(std::string_view text);
Text QStringToText(const QString& string);

}  // namespace qm
