#include "harvest/page_decoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "text/codepage.h"

namespace qm {

namespace {

std::string Lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The value behind "charset=" at or after from in lowered text, up to a quote, ';', '>' or space.
std::string CharsetValueAfter(std::string_view lowered, std::size_t from, std::size_t end) {
    const std::size_t key = lowered.find("charset=", from);
    if (key == std::string_view::npos || key >= end) return {};
    std::size_t begin = key + 8;
    while (begin < end &&
           (lowered[begin] == '"' || lowered[begin] == '\'' || lowered[begin] == ' '))
        ++begin;
    std::size_t stop = begin;
    while (stop < end && !std::strchr("\"'; >\r\n\t/", lowered[stop])) ++stop;
    return std::string(lowered.substr(begin, stop - begin));
}

std::string CharsetFromHeaders(std::string_view headers) {
    const std::string lowered = Lowered(headers);
    std::string found;
    // The last Content-Type line counts: redirect hops never reach here, but be safe.
    for (std::size_t at = lowered.find("content-type:"); at != std::string::npos;
         at = lowered.find("content-type:", at + 1)) {
        const std::size_t lineEnd = std::min(lowered.find('\n', at), lowered.size());
        found = CharsetValueAfter(lowered, at, lineEnd);
    }
    return found;
}

// Pages declare their charset in the head; looking at the first 4 KiB is what browsers do too.
std::string CharsetFromMeta(std::string_view body) {
    const std::string lowered = Lowered(body.substr(0, std::min<std::size_t>(body.size(), 4096)));
    for (std::size_t at = lowered.find("<meta"); at != std::string::npos;
         at = lowered.find("<meta", at + 5)) {
        const std::size_t tagEnd = std::min(lowered.find('>', at), lowered.size());
        std::string value = CharsetValueAfter(lowered, at, tagEnd);
        if (!value.empty()) return value;
    }
    return {};
}

enum class Charset { Auto, Utf8, Cp936, Other };

Charset Classify(const std::string& label) {
    if (label.empty()) return Charset::Auto;
    if (label == "utf-8" || label == "utf8") return Charset::Utf8;
    static constexpr std::array<std::string_view, 11> kCp936 = {
        "gbk",   "gb2312", "gb_2312-80", "cp936",    "x-gbk", "windows-936",
        "ms936", "euc-cn", "csgb2312",   "us-ascii", "ascii"};
    if (std::find(kCp936.begin(), kCp936.end(), label) != kCp936.end()) return Charset::Cp936;
    return Charset::Other;
}

// Any other charset iconv knows, to UTF-16; an undecodable byte becomes U+FFFD. False when
// iconv does not know the label.
bool DecodeWithIconv(const std::string& label, std::string_view bytes, std::u16string& out) {
    iconv_t cd = iconv_open("UTF-16LE", label.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    std::string buffer(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) break;  // cannot happen with 4 output bytes per input byte
        // EILSEQ or EINVAL: one replacement character for the offending byte, then go on.
        if (outLeft < 2) break;
        *outPtr++ = static_cast<char>(0xFD);
        *outPtr++ = static_cast<char>(0xFF);
        outLeft -= 2;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    const std::size_t produced = (buffer.size() - outLeft) / 2;
    out.resize(produced);
    for (std::size_t i = 0; i < produced; ++i) {
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(buffer[2 * i]) |
                                       static_cast<unsigned char>(buffer[2 * i + 1]) << 8);
    }
    return true;
}

}  // namespace

std::string DeclaredCharset(std::string_view responseHeaders, std::string_view body) {
    std::string label = CharsetFromHeaders(responseHeaders);
    return label.empty() ? CharsetFromMeta(body) : label;
}

Text DecodePage(const Bytes& body, std::string_view responseHeaders) {
    std::string bytes(body.begin(), body.end());
    std::replace(bytes.begin(), bytes.end(), '\0', ' ');

    const std::string label = DeclaredCharset(responseHeaders, bytes);
    Charset charset = Classify(label);
    if (charset == Charset::Other) {
        std::u16string units;
        if (DecodeWithIconv(label, bytes, units)) return FromUtf16(units);
        charset = Charset::Auto;  // a label nobody knows: judge by the bytes
    }
    if (charset == Charset::Auto) charset = IsValidUtf8(bytes) ? Charset::Utf8 : Charset::Cp936;
    if (charset == Charset::Cp936) return bytes;  // already the program's own code page
    return FromUtf16(Utf8ToUtf16(bytes));
}

}  // namespace qm
