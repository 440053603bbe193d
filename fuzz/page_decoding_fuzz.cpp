// Page decoding over arbitrary response headers and bodies. The input's first line is the
// Content-Type value (so the fuzzer reaches every declared charset), the rest is the body.
// Checks besides the sanitizers': no U+0000 survives decoding, and the code page 936 form is
// the units converted.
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
    if (qm::DecodePage(qm::Bytes(body.begin(), body.end()), headers) != qm::FromUtf16(units))
        std::abort();
    return 0;
}
