// Memory of a harvest whose server never ends its page: the e-mail job over one page that sends
// a few addresses and then filler for ever. The transfer stops at the body limit (64 MiB) and the
// page is searched up to there. Prints the kept body size and the peak resident memory the
// process grew by, both in MiB, and the rows found: "<body> <peak growth> <rows>".
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "harvest/harvest_jobs.h"
#include "net/http_settings.h"
#include "support/fake_window.h"
#include "support/test_server.h"

namespace {

double PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // ru_maxrss is in KiB on Linux
}

}  // namespace

int main() {
    qm::test::RawHttpServer server([](const std::string&) {
        return qm::test::RawAnswer{
            .bytes =
                "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                "<p>first@example.com</p><p>second@example.com</p>",
            .thenRepeat = "<p>" + std::string(65536 - 8, 'w') + "</p>\n"};
    });
    qm::FakeWindow window;
    qm::ResultList results;
    qm::HarvestContext context{window, results, "."};
    window.SetEditBox(qm::EditBox::Address, server.Url("/endless"));
    window.SetEditBox(qm::EditBox::PageCount, "1");

    const double before = PeakResidentMiB();
    qm::HarvestEmails(context);
    const double growth = PeakResidentMiB() - before;
    const double limit = static_cast<double>(qm::HttpSettings{}.bodyLimitBytes) / (1 << 20);
    std::printf("%.0f %.0f %d\n", limit, growth, results.RowCount());
    return results.RowCount() == 2 ? 0 : 1;
}
