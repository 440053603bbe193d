// What the Windows build decodes pages with, against glibc's iconv, where the Linux build has it:
// the labels and tables (harvest/charset_labels.h), made from iconv: every label iconv lists is
// there or among those left out, every table byte decodes as iconv decodes it; the places where a
// page in a Windows code page is cut into pieces (CodePageCut): there iconv, standing for Windows'
// converter that keeps no state between calls, decodes the pieces apart as it decodes the whole;
// and our ISO-2022 decoder, with iconv's EUC decoders under it, on random text iconv encoded.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "decode_in_pieces.h"
#include "harvest/charset_labels.h"
#include "harvest/code_page_cuts.h"
#include "harvest/iso2022_decoder.h"
#include "harvest/page_decoders.h"
#include "text/codepage.h"

namespace qm {
namespace {

// Every name `iconv -l` lists, lowered, but those with a '/' (a declared charset ends at one).
std::set<std::string> IconvNames() {
    std::set<std::string> names;
    const std::unique_ptr<FILE, int (*)(FILE*)> list(popen("iconv -l", "r"), pclose);
    if (list == nullptr) return names;
    std::string name;
    for (int c; (c = std::fgetc(list.get())) != EOF;) {
        if (c != ',' && c != '\n' && c != ' ') {
            name += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 'a' - 'A' : c);
            continue;
        }
        while (name.ends_with('/')) name.pop_back();
        if (!name.empty() && name.find('/') == std::string::npos) names.insert(name);
        name.clear();
    }
    return names;
}

TEST(CharsetLabels, AreTheLabelsIconvLists) {
    const std::set<std::string> listed = IconvNames();
    ASSERT_GT(listed.size(), 1000u);
    std::set<std::string> ours;
    for (const CharsetEntry& entry : Charsets()) ours.insert(std::string(entry.label));
    for (std::string_view label : LeftOutCharsets()) ours.insert(std::string(label));
    EXPECT_EQ(ours, listed);
    for (std::string_view label : LeftOutCharsets()) EXPECT_EQ(FindCharset(label), nullptr);
}

// What iconv makes of bytes, or nothing when it rejects any of them.
std::optional<std::u16string> IconvDecode(std::string_view label, std::string_view bytes) {
    const auto decoder = OpenCharsetDecoder(std::string(label));
    if (decoder == nullptr) return std::nullopt;
    std::u16string out;
    decoder->DecodePiece(bytes, true, out);
    return out;
}

// "é" in each of the Unicode forms a label can name.
struct UnicodeProbe {
    CharsetKind kind;
    std::string_view bytes;
};
constexpr UnicodeProbe kUnicodeProbes[] = {
    {CharsetKind::Utf8, std::string_view("\xC3\xA9", 2)},
    {CharsetKind::Utf16Le, std::string_view("\xE9\0", 2)},
    {CharsetKind::Utf16Be, std::string_view("\0\xE9", 2)},
    {CharsetKind::Utf32Le, std::string_view("\xE9\0\0\0", 4)},
    {CharsetKind::Utf32Be, std::string_view("\0\0\0\xE9", 4)},
};

// Tables byte by byte, Unicode forms by their probe; the labels of Windows' code pages and of
// our ISO-2022 decoder only open in iconv (their decoding is checked in charset_decoders_test).
TEST(CharsetLabels, EveryEntryDecodesAsIconvDoes) {
    for (const CharsetEntry& entry : Charsets()) {
        SCOPED_TRACE(std::string(entry.label));
        ASSERT_NE(OpenCharsetDecoder(std::string(entry.label)), nullptr);
        if (entry.kind == CharsetKind::Table) {
            const std::array<char16_t, 256> table = ByteTable(entry.number);
            for (unsigned byte = 0; byte < 256; ++byte) {
                const std::string one(1, static_cast<char>(byte));
                EXPECT_EQ(IconvDecode(entry.label, one), std::u16string(1, table[byte]))
                    << std::hex << byte;
            }
        }
        for (const UnicodeProbe& probe : kUnicodeProbes) {
            if (probe.kind == entry.kind) {
                EXPECT_EQ(IconvDecode(entry.label, probe.bytes), u"é");
            }
        }
    }
}

// UTF-16 text in the charset by iconv, or nothing when it has a character the charset lacks.
std::optional<std::string> IconvEncode(const char* label, std::u16string_view text) {
    std::string in;
    for (char16_t unit : text) {
        in += static_cast<char>(unit & 0xFF);
        in += static_cast<char>(unit >> 8);
    }
    const iconv_t cd = iconv_open(label, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(in.size() * 4 + 16, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// Random text of the charset's characters between ASCII letters, digits, spaces, line ends and
// punctuation.
std::u16string RandomText(const char* label, std::mt19937& random) {
    std::u16string pool;
    for (char16_t c :
         std::u16string_view(u"邮箱信箱メールは山田메일다음abc019 .,;@+-~\n%()の한中文")) {
        if (IconvEncode(label, std::u16string(1, c))) pool += c;
    }
    std::u16string text;
    for (int i = 0; i < 200 && !pool.empty(); ++i) text += pool[random() % pool.size()];
    return text;
}

TEST(CodePageCut, PiecesCutThereDecodeApartAsTheWhole) {
    std::mt19937 random(11);
    for (const char* label : {"big5", "shift_jis", "euc-jp", "euc-kr", "gb18030", "johab", "utf-7",
                              "ibm930", "ibm933"}) {
        SCOPED_TRACE(label);
        const CharsetEntry* entry = FindCharset(label);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry->kind, CharsetKind::CodePage);
        for (int round = 0; round < 20; ++round) {
            const std::string bytes = IconvEncode(label, RandomText(label, random)).value_or("");
            ASSERT_FALSE(bytes.empty());
            const std::u16string whole = *IconvDecode(label, bytes);
            for (std::size_t size : {1u, 2u, 3u, 7u, 16u}) {
                std::u16string pieces;
                std::string_view rest = bytes;
                while (!rest.empty()) {
                    std::size_t head = 0;
                    for (std::size_t length = size; head == 0; length *= 2) {
                        if (length >= rest.size()) {
                            head = rest.size();  // the page's last piece: all of it
                        } else {
                            head = CodePageCut(entry->number, rest.substr(0, length));
                        }
                    }
                    pieces += *IconvDecode(label, rest.substr(0, head));  // a fresh converter
                    rest.remove_prefix(head);
                }
                EXPECT_EQ(pieces, whole) << "pieces of " << size << ", round " << round;
            }
        }
    }
}

TEST(Iso2022Decoder, DecodesWhatIconvEncodesInPiecesOfAnySize) {
    std::mt19937 random(5);
    for (const char* label : {"iso-2022-jp", "iso-2022-kr", "iso-2022-cn"}) {
        SCOPED_TRACE(label);
        for (int round = 0; round < 30; ++round) {
            const std::u16string text = RandomText(label, random);
            const std::optional<std::string> bytes = IconvEncode(label, text);
            ASSERT_TRUE(bytes.has_value());
            Iso2022Decoder decoder({OpenCharsetDecoder("euc-jp"), OpenCharsetDecoder("euc-kr"),
                                    OpenCharsetDecoder("gb2312")});
            const std::size_t size = 1 + random() % 24;
            EXPECT_EQ(test::DecodeInPiecesOf(decoder, *bytes, size), text)
                << "pieces of " << size << ", round " << round;
        }
    }
}

}  // namespace
}  // namespace qm
