// Typed addresses, header texts and cookie texts of any bytes: the request address never holds a
// raw control byte, space or byte above 0x7E, a page address never keeps a fragment, and no header
// line sent holds CR, LF or a zero byte, also after response cookies were merged in.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/cookies.h"
#include "net/request_text.h"
#include "net/url.h"

namespace {

void CheckAddress(const qm::Text& url) {
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) std::abort();
    }
}

void CheckHeaderLines(const qm::Text& extraHeaders, const qm::Text& cookies) {
    qm::Text headerText = extraHeaders;
    const qm::Text agent = qm::RequestAgent(headerText);
    qm::AddDefaultHeaders(headerText);
    for (const qm::Text& line : qm::RequestHeaderLines(headerText, cookies, agent)) {
        if (!qm::FitsOnOneLine(line)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const qm::Text address = input.ConsumeRandomLengthString(512);
    qm::Text cookies = input.ConsumeRandomLengthString(512);
    const qm::Text extraHeaders = input.ConsumeRandomLengthString(512);
    const qm::Text responseHeaders = input.ConsumeRemainingBytesAsString();

    CheckAddress(qm::RequestUrl(address));
    const qm::Text pageUrl = qm::RequestUrl(qm::UrlWithoutFragment(address) + "?pn=1");
    CheckAddress(pageUrl);
    if (pageUrl.find('#') != qm::Text::npos) std::abort();

    CheckHeaderLines(extraHeaders, cookies);
    qm::Text newCookies = qm::CollectResponseCookies(responseHeaders);
    qm::MergeCookies(cookies, newCookies);
    CheckHeaderLines(extraHeaders, cookies);
    return 0;
}
