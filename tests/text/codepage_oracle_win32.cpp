// The code-page oracle on Windows' own converter. UTF-16 and UTF-32 are not code pages the
// converter writes: UTF-8 is converted to its UTF-16, which is then laid out in the order asked.
#include <windows.h>

#include "codepage_oracle.h"

namespace qm::test {

namespace {

constexpr UINT kCp936 = 936;
constexpr UINT kGb18030 = 54936;

std::optional<std::u16string> Decode(UINT codePage, std::string_view bytes) {
    if (bytes.empty()) return std::u16string();
    const int length = static_cast<int>(bytes.size());
    std::wstring wide(bytes.size() * 2, L'\0');
    const int written = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length,
                                            wide.data(), static_cast<int>(wide.size()));
    if (written <= 0) return std::nullopt;
    return std::u16string(wide.begin(), wide.begin() + written);
}

// Nothing when a character has no bytes in the code page (no best fit: the default character
// would stand for it).
std::optional<std::string> Encode(UINT codePage, std::u16string_view units) {
    if (units.empty()) return std::string();
    const std::wstring wide(units.begin(), units.end());
    std::string bytes(units.size() * 8, '\0');
    BOOL usedDefault = FALSE;
    const DWORD flags = codePage == CP_UTF7 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int written = WideCharToMultiByte(
        codePage, flags, wide.data(), static_cast<int>(wide.size()), bytes.data(),
        static_cast<int>(bytes.size()), nullptr, codePage == CP_UTF7 ? nullptr : &usedDefault);
    if (written <= 0 || usedDefault) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(written));
    return bytes;
}

// The units laid out as `width`-byte code units (2 or 4), most significant byte first or last.
std::string LaidOut(std::u16string_view units, int width, bool bigEndian) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t value = units[i];
        if (width == 4 && value >= 0xD800 && value < 0xDC00 && i + 1 < units.size()) {
            value = 0x10000 + ((value - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        for (int b = 0; b < width; ++b) {
            const int shift = 8 * (bigEndian ? width - 1 - b : b);
            out += static_cast<char>((value >> shift) & 0xFF);
        }
    }
    return out;
}

}  // namespace

bool OracleMapsUserDefinedPairs() { return true; }

std::optional<std::u16string> OracleDecodeCp936(std::string_view bytes) {
    return Decode(kCp936, bytes);
}

std::optional<std::u16string> OracleDecodeGb18030(std::string_view bytes) {
    return Decode(kGb18030, bytes);
}

std::optional<std::string> OracleEncodeCp936(std::u16string_view units) {
    return Encode(kCp936, units);
}

std::optional<std::string> OracleEncodeUtf8As(std::string_view encoding, std::string_view utf8) {
    const std::optional<std::u16string> units = Decode(CP_UTF8, utf8);
    if (!units) return std::nullopt;
    if (encoding == "UTF-16LE") return LaidOut(*units, 2, false);
    if (encoding == "UTF-16BE") return LaidOut(*units, 2, true);
    if (encoding == "UTF-32LE") return LaidOut(*units, 4, false);
    if (encoding == "UTF-32BE") return LaidOut(*units, 4, true);
    if (encoding == "UTF-7") return Encode(CP_UTF7, *units);
    if (encoding == "CP936") return Encode(kCp936, *units);
    return std::nullopt;
}

}  // namespace qm::test
