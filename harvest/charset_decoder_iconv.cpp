// OpenCharsetDecoder on glibc's iconv: any label iconv opens, decoded to UTF-16LE.
#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "harvest/page_decoders.h"

namespace qm {

namespace {

// UTF-16 bytes one iconv call may write; a longer piece takes more calls.
constexpr std::size_t kIconvOutputBytes = 16384;

// Appends the UTF-16LE units iconv wrote into [begin, end).
void Append(const char* begin, const char* end, std::u16string& out) {
    const auto* produced = reinterpret_cast<const std::uint8_t*>(begin);
    for (; produced + 1 < reinterpret_cast<const std::uint8_t*>(end); produced += 2) {
        out.push_back(static_cast<char16_t>(produced[1] << 8 | produced[0]));
    }
}

// One descriptor, opened for the page and closed with it.
class IconvDecoder final : public CharsetDecoder {
  public:
    explicit IconvDecoder(iconv_t cd) : cd_(cd) {}
    ~IconvDecoder() override { iconv_close(cd_); }
    IconvDecoder(const IconvDecoder&) = delete;
    IconvDecoder& operator=(const IconvDecoder&) = delete;

    std::size_t DecodePiece(std::string_view bytes, bool last, std::u16string& out) override;

  private:
    void Flush(std::u16string& out);
    iconv_t cd_;
};

std::size_t IconvDecoder::DecodePiece(std::string_view bytes, bool last, std::u16string& out) {
    char* in = const_cast<char*>(bytes.data());  // iconv's interface; it only reads the input
    std::size_t inLeft = bytes.size();
    char buffer[kIconvOutputBytes];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const bool failed =
            iconv(cd_, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1);
        const int error = failed ? errno : 0;
        Append(buffer, outPtr, out);
        if (!failed || (error == E2BIG && outPtr != buffer)) continue;
        if (error == EINVAL && !last) break;  // an incomplete character: the next piece ends it
        // An invalid sequence, or an incomplete one at the page's end: one U+FFFD for its first
        // byte, then go on.
        out.push_back(u'\uFFFD');
        ++in;
        --inLeft;
    }
    if (last && inLeft == 0) Flush(out);
    return bytes.size() - inLeft;
}

// Writes what the descriptor still holds at the page's end: the charsets that compose a letter
// with the marks after it (CP1255, CP1258, TCVN) keep the last letter back until then.
void IconvDecoder::Flush(std::u16string& out) {
    char buffer[64];
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return;
    Append(buffer, outPtr, out);
}

}  // namespace

std::unique_ptr<CharsetDecoder> OpenCharsetDecoder(const std::string& label) {
    const iconv_t cd = iconv_open("UTF-16LE", label.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return std::make_unique<IconvDecoder>(cd);
}

}  // namespace qm
