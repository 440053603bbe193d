// Fetching thread pages over a real link, one after another: 20 HTTPS pages of about 200 KB of
// forum-like HTML through a relay on 127.0.0.1 with 20 ms each way and a 20 Mbit/s cap (see
// bench/link_relay.h). The server keeps connections alive and sends gzip when asked (about 5x
// smaller); it has a certificate made at run time.
//
// Three contenders run as whole processes over the same addresses: this program in fetch mode
// (HttpRequest, trusting the run's certificate), `curl --compressed` fetching the 20 addresses in
// one invocation, and plain `curl` the same way. Every page's size is checked: decoded for
// HttpRequest, as sent (gzip or plain) for curl. Three alternating rounds; prints the median
// seconds of each and the floor (the gzip bytes at the link's rate plus a round trip a page):
// "<ours> <compressed> <plain> <floor>".
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/link_relay.h"
#include "bench/thread_pages.h"
#include "net/http_settings.h"
#include "support/test_server.h"

namespace {

using qm::bench::Median;
using qm::bench::RunProcess;

constexpr int kPages = 20;
constexpr size_t kPageBytes = 200 * 1024;
constexpr qm::bench::LinkShape kLink{.oneWay = std::chrono::milliseconds(20),
                                     .bitsPerSecond = 20e6};
constexpr int kRounds = 3;

// `out` holds one size a line; each must be the size of its page in `pages`.
void CheckAllPages(const char* who, const std::string& out, const std::vector<std::string>& pages) {
    const std::vector<size_t> sizes = qm::bench::NumbersOfLines(out);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i >= sizes.size() || sizes[i] != pages[i].size()) {
            std::fprintf(stderr, "%s: page %zu has %zu bytes, expected %zu\n", who, i + 1,
                         i < sizes.size() ? sizes[i] : 0, pages[i].size());
            std::exit(1);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--fetch") return qm::bench::FetchPages(argc, argv);

    const qm::bench::ThreadPages pages(kPages, kPageBytes);
    qm::test::TempDir dir;
    const qm::test::TlsFiles tls = qm::test::MakeSelfSignedCertificate(dir.Path());
    qm::test::LocalHttpServer server(tls);
    qm::bench::ServeThreadPages(server, pages);
    server.Start();
    qm::bench::LinkRelay relay(server.Port(), kLink);
    const std::vector<std::string> addresses = qm::bench::PageAddresses(relay.Port(), kPages);

    std::vector<std::string> ours = qm::bench::OwnFetchCommand(tls.certFile);
    std::vector<std::string> plain = qm::bench::CurlCommand(tls.certFile);
    for (const std::string& address : addresses) ours.push_back(address);
    std::vector<std::string> compressed = plain;
    compressed.push_back("--compressed");
    for (const std::string& address : addresses) {
        plain.insert(plain.end(), {"--output", "/dev/null", address});
        compressed.insert(compressed.end(), {"--output", "/dev/null", address});
    }

    std::vector<double> oursSeconds, compressedSeconds, plainSeconds;
    for (int round = 0; round < kRounds; ++round) {
        std::string out;
        oursSeconds.push_back(RunProcess(ours, out));
        CheckAllPages("HttpRequest", out, pages.plain);
        out.clear();
        compressedSeconds.push_back(RunProcess(compressed, out));
        // curl counts the bytes as they came: every page must have come whole and gzipped.
        CheckAllPages("curl --compressed", out, pages.gzipped);
        out.clear();
        plainSeconds.push_back(RunProcess(plain, out));
        CheckAllPages("curl", out, pages.plain);
    }
    const double floor = static_cast<double>(pages.gzipBytes) * 8 / kLink.bitsPerSecond +
                         kPages * 2 * std::chrono::duration<double>(kLink.oneWay).count();
    std::fprintf(stderr, "pages %zu bytes, gzip %zu bytes (%.1fx)\n", pages.plainBytes,
                 pages.gzipBytes,
                 static_cast<double>(pages.plainBytes) / static_cast<double>(pages.gzipBytes));
    std::printf("%.2f %.2f %.2f %.2f\n", Median(oursSeconds), Median(compressedSeconds),
                Median(plainSeconds), floor);
    return 0;
}
