// Pages in flight over a real link: a 40-page e-mail harvest of HTTPS thread pages of about
// 200 KB (gzip about 38 KB) from a server that takes 150 ms to render each page, answering
// concurrent requests side by side, through a relay on 127.0.0.1 with 20 ms each way and one
// 20 Mbit/s cap shared by all connections (see bench/link_relay.h).
//
// Three contenders run as whole processes: this program in harvest mode (the whole e-mail job
// through the harvest library, as the window runs it, with a window of plain C++), `curl
// --compressed --parallel --parallel-max 6` over the 40 addresses, and `curl --compressed` one
// page after another. The job must list every address of the 40 pages with no page failed; each
// curl download must have come whole and gzipped. Three alternating rounds; prints the median
// seconds of each: "<ours> <parallel curl> <sequential curl>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/link_relay.h"
#include "bench/thread_pages.h"
#include "harvest/harvest_jobs.h"
#include "harvest/user_texts.h"
#include "support/fake_window.h"
#include "support/test_server.h"

namespace {

using qm::bench::Median;
using qm::bench::RunProcess;

constexpr int kPages = 40;
constexpr size_t kPageBytes = 200 * 1024;
constexpr auto kRenderTime = std::chrono::milliseconds(150);
constexpr qm::bench::LinkShape kLink{
    .oneWay = std::chrono::milliseconds(20), .bitsPerSecond = 20e6, .sharedRate = true};
constexpr int kRounds = 3;

// Harvest mode: argv = program "--harvest" ca-file thread-address pages. Runs the e-mail job and
// prints its row count and "whole" when no page failed.
int Harvest(char** argv) {
    qm::FakeWindow window;
    qm::ResultList results;
    qm::HarvestContext context{window, results, "."};
    context.pageRequests.extraCaFile = argv[2];
    window.SetEditBox(qm::EditBox::Address, argv[3]);
    window.SetEditBox(qm::EditBox::PageCount, argv[4]);
    qm::HarvestEmails(context);
    const qm::Text whole = qm::Text(qm::texts::kHarvested) + qm::ToText(results.RowCount());
    std::printf("%d %s\n", results.RowCount(),
                window.StatusTexts().back() == whole ? "whole" : "failed");
    return 0;
}

// `out` holds one size a line in any order (parallel downloads end in any order); together they
// must be the sizes of `pages`.
void CheckAllPages(const char* who, const std::string& out, const std::vector<std::string>& pages) {
    std::vector<size_t> sizes = qm::bench::NumbersOfLines(out), expected;
    for (const std::string& page : pages) expected.push_back(page.size());
    std::sort(sizes.begin(), sizes.end());
    std::sort(expected.begin(), expected.end());
    if (sizes != expected) {
        std::fprintf(stderr, "%s: the downloads are not the %zu pages\n", who, pages.size());
        std::exit(1);
    }
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != text.npos; at = text.find(what, at + 1)) ++count;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--harvest") return Harvest(argv);

    const qm::bench::ThreadPages pages(kPages, kPageBytes);
    size_t addresses = 0;
    for (const std::string& page : pages.plain) addresses += Count(page, "@example.com");
    qm::test::TempDir dir;
    const qm::test::TlsFiles tls = qm::test::MakeSelfSignedCertificate(dir.Path());
    qm::test::LocalHttpServer server(tls);
    qm::bench::ServeThreadPages(server, pages, kRenderTime);
    server.Start();
    qm::bench::LinkRelay relay(server.Port(), kLink);
    const std::vector<std::string> pageAddresses = qm::bench::PageAddresses(relay.Port(), kPages);

    const std::vector<std::string> ours = {"/proc/self/exe", "--harvest", tls.certFile,
                                           qm::test::LocalUrl("https", relay.Port(), "/t"),
                                           std::to_string(kPages)};
    std::vector<std::string> sequential = qm::bench::CurlCommand(tls.certFile);
    sequential.push_back("--compressed");
    std::vector<std::string> parallel = sequential;
    parallel.insert(parallel.end(), {"--parallel", "--parallel-max", "6"});
    for (const std::string& address : pageAddresses) {
        sequential.insert(sequential.end(), {"--output", "/dev/null", address});
        parallel.insert(parallel.end(), {"--output", "/dev/null", address});
    }

    std::vector<double> oursSeconds, parallelSeconds, sequentialSeconds;
    for (int round = 0; round < kRounds; ++round) {
        std::string out;
        oursSeconds.push_back(RunProcess(ours, out));
        if (out != std::to_string(addresses) + " whole\n") {
            std::fprintf(stderr, "harvest: %s, expected %zu rows, whole\n", out.c_str(), addresses);
            return 1;
        }
        out.clear();
        parallelSeconds.push_back(RunProcess(parallel, out));
        CheckAllPages("curl --parallel", out, pages.gzipped);
        out.clear();
        sequentialSeconds.push_back(RunProcess(sequential, out));
        CheckAllPages("curl", out, pages.gzipped);
    }
    std::fprintf(stderr, "pages %zu bytes, gzip %zu bytes (%.1fx), %zu addresses\n",
                 pages.plainBytes, pages.gzipBytes,
                 static_cast<double>(pages.plainBytes) / static_cast<double>(pages.gzipBytes),
                 addresses);
    std::printf("%.2f %.2f %.2f\n", Median(oursSeconds), Median(parallelSeconds),
                Median(sequentialSeconds));
    return 0;
}
