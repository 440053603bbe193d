// Page decoding over arbitrary response headers and bodies. The input's first line is the
// Content-Type value (so the fuzzer reaches every declared charset), the rest is the body.
// Checks besides the sanitizers': no U+0000 survives decoding, and a page that has no mark and
// declares nothing or UTF-8 decodes exactly as UTF-8 when its bytes read as UTF-8 (ReadsAsUtf8),
// else exactly as code page 936.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "harvest/page_decoding.h"
#include "text/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const std::string_view contentType =
        lineEnd == std::string_view::npos ? std::string_view() : input.substr(0, lineEnd);
    const std::string_view body =
        lineEnd == std::string_view::npos ? input : input.substr(lineEnd + 1);
    const std::string headers =
        "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(contentType) + "\r\n\r\n";

    const std::u16string units = qm::DecodePageUnits(qm::Bytes(body.begin(), body.end()), headers);
    if (units.find(u'\0') != std::u16string::npos) std::abort();
    const bool marked = body.starts_with("\xEF\xBB\xBF") || body.starts_with("\xFF\xFE") ||
                        body.starts_with("\xFE\xFF") ||
                        body.starts_with(std::string_view("\0\0\xFE\xFF", 4));
    const std::string declared = qm::DeclaredCharset(headers, body);
    if (!marked && (declared.empty() || declared == "utf-8" || declared == "utf8")) {
        std::u16string expected = qm::ReadsAsUtf8(body) ? qm::Utf8ToUtf16(body) : qm::ToUtf16(body);
        std::replace(expected.begin(), expected.end(), u'\0', u' ');
        if (units != expected) std::abort();
    }
    return 0;
}
