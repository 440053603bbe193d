// The system's own converter, as the independent oracle the code-page tests compare with:
// glibc's iconv on Linux (codepage_oracle_iconv.cpp); on Windows MultiByteToWideChar and
// WideCharToMultiByte with WC_NO_BEST_FIT_CHARS, without which it would turn characters code
// page 936 lacks into look-alikes (codepage_oracle_win32.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::test {

// Whether the oracle gives the pairs of code page 936's user-defined areas private-use codes
// itself, as Windows' table does; glibc's "CP936" rejects those 2,149 pairs.
bool OracleMapsUserDefinedPairs();

// The UTF-16 of code page 936 bytes, or nothing when the oracle rejects any of them.
std::optional<std::u16string> OracleDecodeCp936(std::string_view bytes);
// The same in GB18030, whose private-use codes fill the user-defined areas as Windows' table
// does.
std::optional<std::u16string> OracleDecodeGb18030(std::string_view bytes);
// The code page 936 bytes of UTF-16 text, or nothing when a character has none.
std::optional<std::string> OracleEncodeCp936(std::u16string_view units);

// UTF-8 text in another encoding: "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE", "UTF-7" or
// "CP936"; nothing when the oracle cannot convert it.
std::optional<std::string> OracleEncodeUtf8As(std::string_view encoding, std::string_view utf8);

}  // namespace qm::test
