// The code-page oracle on glibc's iconv.
#include <iconv.h>

#include <map>
#include <utility>

#include "codepage_oracle.h"

namespace qm::test {

namespace {

// The descriptors of the conversions asked for, each opened on first use and kept for the test
// program (the tests convert tens of thousands of times); -1 where iconv has no such conversion.
class Descriptors {
  public:
    ~Descriptors() {
        for (const auto& [names, cd] : open_) {
            if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        }
    }
    iconv_t Of(const std::string& to, const std::string& from) {
        const auto [at, made] = open_.try_emplace({to, from});
        if (made) at->second = iconv_open(to.c_str(), from.c_str());
        return at->second;
    }

  private:
    std::map<std::pair<std::string, std::string>, iconv_t> open_;
};

iconv_t Descriptor(const std::string& to, const std::string& from) {
    static Descriptors descriptors;
    return descriptors.Of(to, from);
}

// The whole input converted from the initial state, or nothing when iconv has no such
// conversion or rejects any of the input.
std::optional<std::string> Convert(const std::string& to, const std::string& from,
                                   std::string_view in) {
    const iconv_t cd = Descriptor(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string input(in);
    std::string out(input.size() * 8 + 16, '\0');
    char* inPtr = input.data();
    char* outPtr = out.data();
    std::size_t inLeft = input.size(), outLeft = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    if (!ok) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

std::optional<std::u16string> Units(const std::optional<std::string>& utf16le) {
    if (!utf16le) return std::nullopt;
    std::u16string units;
    for (std::size_t i = 0; i + 1 < utf16le->size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>((*utf16le)[i]) |
                                              static_cast<unsigned char>((*utf16le)[i + 1]) << 8));
    }
    return units;
}

std::string Utf16LeBytes(std::u16string_view units) {
    std::string bytes;
    for (char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

}  // namespace

bool OracleMapsUserDefinedPairs() { return false; }

std::optional<std::u16string> OracleDecodeCp936(std::string_view bytes) {
    return Units(Convert("UTF-16LE", "CP936", bytes));
}

std::optional<std::u16string> OracleDecodeGb18030(std::string_view bytes) {
    return Units(Convert("UTF-16LE", "GB18030", bytes));
}

std::optional<std::string> OracleEncodeCp936(std::u16string_view units) {
    return Convert("CP936", "UTF-16LE", Utf16LeBytes(units));
}

std::optional<std::string> OracleEncodeUtf8As(std::string_view encoding, std::string_view utf8) {
    return Convert(std::string(encoding), "UTF-8", utf8);
}

}  // namespace qm::test
