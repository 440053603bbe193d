// The code page 936 conversions and UTF-8 decoding over arbitrary bytes. The input is read
// three ways: as code page 936 bytes, as UTF-16LE code units and as UTF-8. Checked:
// - decoding gives at most one code unit per byte and never a surrogate;
// - code page 936 text that decodes without a default character encodes back to its bytes;
// - where glibc's iconv has CP936 and converts the whole input, both directions agree with it
//   (encoding only for text iconv also decodes back, so its one-way best fits do not count);
// - UTF-8 is valid exactly when iconv accepts it, and then decodes as iconv decodes it;
// - bytes begin valid UTF-8 exactly when a few continuation bytes make them valid.
#include <iconv.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "text/codepage.h"
#include "text/codepage_tables.h"

namespace {

// One iconv descriptor for the whole run; `open` is false where iconv lacks the conversion.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    bool open() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The whole input converted, or nothing when iconv rejects any of it.
    std::optional<std::string> Convert(std::string_view in) {
        if (!open()) return std::nullopt;
        std::string out(in.size() * 4 + 8, '\0');
        char* inPtr = const_cast<char*>(in.data());
        char* outPtr = out.data();
        std::size_t inLeft = in.size();
        std::size_t outLeft = out.size();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            return std::nullopt;
        }
        out.resize(out.size() - outLeft);
        return out;
    }

  private:
    iconv_t cd_;
};

void Require(bool condition) {
    if (!condition) std::abort();
}

std::string_view AsBytes(std::u16string_view units) {
    return {reinterpret_cast<const char*>(units.data()), units.size() * sizeof(char16_t)};
}

bool HasSurrogate(std::u16string_view units) {
    return std::any_of(units.begin(), units.end(),
                       [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; });
}

void CheckCodePageBytes(std::string_view bytes) {
    static Converter iconvDecode("UTF-16LE", "CP936");
    const std::u16string units = qm::ToUtf16(bytes);
    Require(units.size() <= bytes.size());
    Require(!HasSurrogate(units));
    const auto defaults = std::count(units.begin(), units.end(), u'?');
    const bool clean = defaults == std::count(bytes.begin(), bytes.end(), '?') &&
                       bytes.find('\0') == std::string_view::npos;
    if (clean) Require(qm::FromUtf16(units) == bytes);
    if (const auto expected = iconvDecode.Convert(bytes)) Require(AsBytes(units) == *expected);
}

bool HasZeroOrMark(std::u16string_view units) {
    const qm::Cp936Tables& tables = qm::Cp936();
    return std::any_of(units.begin(), units.end(), [&tables](char16_t unit) {
        return unit == 0 || tables.IsCompositionMark(unit);
    });
}

void CheckUnits(std::u16string_view units) {
    static Converter iconvEncode("CP936", "UTF-16LE");
    static Converter iconvDecode("UTF-16LE", "CP936");
    const qm::Text text = qm::FromUtf16(units);
    Require(text.size() <= units.size() * 2);
    Require(!HasSurrogate(qm::ToUtf16(text)));
    if (HasZeroOrMark(units)) return;  // the result ends at a zero; marks may compose
    const auto expected = iconvEncode.Convert(AsBytes(units));
    if (expected && iconvDecode.Convert(*expected) == AsBytes(units)) Require(text == *expected);
}

void CheckUtf8(std::string_view bytes) {
    static Converter iconvDecode("UTF-16LE", "UTF-8");
    const std::u16string units = qm::Utf8ToUtf16(bytes);
    Require(units.size() <= bytes.size());
    const bool valid = qm::IsValidUtf8(bytes);
    // The bytes begin a valid text exactly when one of these endings completes them: whatever
    // the first bytes of a character, these continuation bytes suit it.
    static constexpr std::string_view kEndings[] = {
        "", "\x80", "\x80\x80", "\x80\x80\x80", "\x90\x80\x80", "\xA0\x80"};
    const bool completes = std::any_of(
        std::begin(kEndings), std::end(kEndings),
        [bytes](std::string_view ending) { return qm::IsValidUtf8(std::string(bytes) += ending); });
    Require(qm::IsUtf8Prefix(bytes) == completes);
    if (!iconvDecode.open()) return;
    const auto expected = iconvDecode.Convert(bytes);
    Require(valid == expected.has_value());
    if (valid) Require(AsBytes(units) == *expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckCodePageBytes(bytes);
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    }
    CheckUnits(units);
    CheckUtf8(bytes);
    return 0;
}
