// Fetching pages over a slow network, one after another: 30 HTTPS pages of about 30 KB through a
// relay on 127.0.0.1 that delays every chunk by a fixed one-way time in each direction and holds a
// new connection's first byte for one round trip (the TCP handshake). The server keeps
// connections alive and has a certificate made at run time.
//
// Both contenders run as whole processes over the same addresses: this program in fetch mode
// (HttpRequest, trusting the run's certificate) and the `curl` command line fetching the 30
// addresses in one invocation. Three alternating rounds; prints the median seconds of each and
// the floor (pages x round trip): "<ours> <curl> <floor>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "bench/link_relay.h"
#include "net/http_settings.h"
#include "support/test_server.h"

namespace {

using qm::bench::Median;
using qm::bench::RunProcess;

constexpr int kPages = 30;
constexpr size_t kPageBytes = 30 * 1024;
constexpr qm::bench::LinkShape kLink{.oneWay = std::chrono::milliseconds(20)};
constexpr auto kRoundTrip = 2 * kLink.oneWay;
constexpr int kRounds = 3;

// The sum of the numbers in `out`, one per line.
size_t SumOfLines(const std::string& out) {
    const std::vector<size_t> numbers = qm::bench::NumbersOfLines(out);
    return std::accumulate(numbers.begin(), numbers.end(), size_t{0});
}

void CheckAllPages(const char* who, size_t bytes) {
    if (bytes != kPages * kPageBytes) {
        std::fprintf(stderr, "%s fetched %zu bytes, expected %zu\n", who, bytes,
                     kPages * kPageBytes);
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--fetch") return qm::bench::FetchPages(argc, argv);

    qm::test::TempDir dir;
    const qm::test::TlsFiles tls = qm::test::MakeSelfSignedCertificate(dir.Path());
    qm::test::LocalHttpServer server(tls);
    std::string page(kPageBytes, 'x');
    for (size_t i = 0; i < page.size(); i += 64) page[i] = '\n';
    server.Routes().set_keep_alive_max_count(1000);
    server.Routes().set_tcp_nodelay(true);  // like a real server: no Nagle wait for the body
    server.Routes().Get("/t", [&](const httplib::Request&, httplib::Response& response) {
        // A type Debian's cpp-httplib does not compress on the fly (brotli at its slowest when a
        // client asks for encodings): the row measures round trips, not the server's compressor.
        response.set_content(page, "application/octet-stream");
    });
    server.Start();
    qm::bench::LinkRelay relay(server.Port(), kLink);
    const std::vector<std::string> addresses = qm::bench::PageAddresses(relay.Port(), kPages);

    std::vector<std::string> ours = qm::bench::OwnFetchCommand(tls.certFile);
    std::vector<std::string> curl = qm::bench::CurlCommand(tls.certFile);
    for (const std::string& address : addresses) {
        ours.push_back(address);
        curl.insert(curl.end(), {"--output", "/dev/null", address});
    }

    std::vector<double> oursSeconds, curlSeconds;
    for (int round = 0; round < kRounds; ++round) {
        std::string out;
        oursSeconds.push_back(RunProcess(ours, out));
        CheckAllPages("HttpRequest", SumOfLines(out));
        out.clear();
        curlSeconds.push_back(RunProcess(curl, out));
        CheckAllPages("curl", SumOfLines(out));
    }
    const std::chrono::duration<double> floor = kPages * kRoundTrip;
    std::printf("%.2f %.2f %.2f\n", Median(oursSeconds), Median(curlSeconds), floor.count());
    return 0;
}
