// OpenCodePageDecoder on MultiByteToWideChar, which keeps no state between calls: each piece is
// cut where CodePageCut says.
//
// Invalid bytes become U+FFFD, one per byte as with iconv on Linux, where the system lets them
// be found: the code pages that take MB_ERR_INVALID_CHARS are converted strictly, and a piece
// that holds an invalid sequence is converted again a character at a time around it (only the
// groups of characters that hold one). Windows' tables for the East Asian double-byte code pages
// give a byte that is no character on its own (such as 0x80 or 0xFF) a private-use code of
// U+F8F0..U+F8FF; those become U+FFFD too. The code pages that refuse the flag (UTF-7, the
// stateful ones) and GB18030's four-byte sequences are converted as the system converts them, its
// own replacement characters included.
#include <windows.h>

#include <algorithm>
#include <array>
#include <climits>

#include "harvest/code_page_cuts.h"
#include "harvest/code_page_decoder.h"

namespace qm {

namespace {

constexpr std::size_t kGroupCharacters = 64;
constexpr char16_t kLoneBytesFirst = 0xF8F0;
constexpr char16_t kLoneBytesLast = 0xF8FF;

// The code pages MultiByteToWideChar takes no flags for: the symbol code page, ISO-2022, HZ,
// ISCII and UTF-7.
bool RefusesFlags(UINT codePage) {
    return codePage == 42 || (codePage >= 50220 && codePage <= 50229) || codePage == 52936 ||
           (codePage >= 57002 && codePage <= 57011) || codePage == 65000;
}

// Appends the units the system makes of bytes with flags; false, with nothing appended, when it
// refuses them (MB_ERR_INVALID_CHARS and an invalid sequence).
bool AppendConverted(UINT codePage, DWORD flags, std::string_view bytes, std::u16string& out) {
    const int length = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    if (length == 0) return true;
    const std::size_t before = out.size();
    int room = length;  // no code page gives more units than bytes; should one, it says so
    for (;;) {
        out.resize(before + static_cast<std::size_t>(room));
        SetLastError(ERROR_SUCCESS);
        // char16_t and wchar_t are both UTF-16 code units on Windows.
        const int written =
            MultiByteToWideChar(codePage, flags, bytes.data(), length,
                                reinterpret_cast<wchar_t*>(out.data() + before), room);
        const DWORD error = written > 0 ? ERROR_SUCCESS : GetLastError();
        if (error == ERROR_INSUFFICIENT_BUFFER) {
            room = MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
            if (room > 0) continue;
        }
        out.resize(before + static_cast<std::size_t>(std::max(written, 0)));
        // Nothing written and no error: bytes that make no character (escapes alone).
        return error == ERROR_SUCCESS;
    }
}

class CodePageDecoder final : public CharsetDecoder {
  public:
    CodePageDecoder(UINT codePage, const CPINFO& info)
        : codePage_(codePage),
          doubleByte_(info.MaxCharSize == 2),
          strict_(!RefusesFlags(codePage)),
          walkable_(info.MaxCharSize <= 2) {
        for (std::size_t r = 0; r + 1 < MAX_LEADBYTES && info.LeadByte[r] != 0; r += 2) {
            for (unsigned byte = info.LeadByte[r]; byte <= info.LeadByte[r + 1]; ++byte)
                lead_[byte] = true;
        }
    }

    std::size_t DecodePiece(std::string_view bytes, bool last, std::u16string& out) override {
        const std::size_t head = last ? bytes.size() : CodePageCut(codePage_, bytes);
        if (head == 0) return 0;
        const std::size_t before = out.size();
        Convert(bytes.substr(0, head), out);
        if (doubleByte_) {
            std::replace_if(
                out.begin() + static_cast<std::ptrdiff_t>(before), out.end(),
                [](char16_t u) { return u >= kLoneBytesFirst && u <= kLoneBytesLast; }, u'\uFFFD');
        }
        return head;
    }

  private:
    void Convert(std::string_view bytes, std::u16string& out) const {
        if (!strict_) {
            (void)AppendConverted(codePage_, 0, bytes, out);  // never refused without the flag
        } else if (!AppendConverted(codePage_, MB_ERR_INVALID_CHARS, bytes, out)) {
            if (walkable_) {
                ConvertAroundInvalid(bytes, out);
            } else {
                (void)AppendConverted(codePage_, 0, bytes, out);
            }
        }
    }

    // Groups of characters at once; in a group the system refuses, one character at a time,
    // and a character it refuses gives U+FFFD for its first byte, the next byte starting anew.
    void ConvertAroundInvalid(std::string_view bytes, std::u16string& out) const {
        std::size_t at = 0;
        while (at < bytes.size()) {
            std::size_t end = at;
            for (std::size_t n = 0; n < kGroupCharacters && end < bytes.size(); ++n)
                end += CharacterLength(bytes, end);
            if (AppendConverted(codePage_, MB_ERR_INVALID_CHARS, bytes.substr(at, end - at), out)) {
                at = end;
                continue;
            }
            while (at < end) {
                const std::size_t length = CharacterLength(bytes, at);
                if (AppendConverted(codePage_, MB_ERR_INVALID_CHARS, bytes.substr(at, length),
                                    out)) {
                    at += length;
                } else {
                    out.push_back(u'\uFFFD');
                    ++at;
                }
            }
        }
    }

    std::size_t CharacterLength(std::string_view bytes, std::size_t at) const {
        return lead_[static_cast<unsigned char>(bytes[at])] && at + 1 < bytes.size() ? 2 : 1;
    }

    UINT codePage_;
    bool doubleByte_;
    bool strict_;                   // the system takes MB_ERR_INVALID_CHARS for it
    bool walkable_;                 // characters of one byte, or two after a lead byte
    std::array<bool, 256> lead_{};  // the lead bytes of two-byte characters
};

}  // namespace

std::unique_ptr<CharsetDecoder> OpenCodePageDecoder(unsigned codePage) {
    CPINFO info;
    if (!IsValidCodePage(codePage) || !GetCPInfo(codePage, &info)) return nullptr;
    return std::make_unique<CodePageDecoder>(codePage, info);
}

}  // namespace qm
