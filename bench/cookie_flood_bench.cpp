// Memory and time of 200 five-page e-mail jobs in one process against a local server that sets
// 50 cookies of 4 KB on every page: new names on every page ("new"), or, as the peer, the same
// 50 names again ("same": the same header bytes, but a store that never grows past 50 cookies).
// Each mode runs as a process of its own, so each has its own peak memory.
//
//   cookie_flood_bench new|same [jobs]
//   prints: <s, first 50 jobs> <s, last 50 jobs> <s, all jobs> <peak MiB> <cookies kept> <KiB kept>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "harvest/harvest_jobs.h"
#include "net/cookie_store.h"
#include "support/fake_window.h"
#include "support/test_server.h"

namespace {

constexpr int kPages = 5;
constexpr int kCookiesPerPage = 50;
constexpr std::size_t kValueBytes = 4080;

double PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // ru_maxrss is in KiB on Linux
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    const bool newNames = argc > 1 && std::string(argv[1]) == "new";
    const int jobs = argc > 2 ? std::stoi(argv[2]) : 200;
    if (jobs < 100) return 2;
    std::atomic<int> nextCookie{0};
    qm::test::LocalHttpServer server;
    server.Routes().set_keep_alive_max_count(jobs * kPages);
    server.Routes().set_tcp_nodelay(true);  // like a real server: no Nagle wait
    server.Routes().Get("/t", [&](const httplib::Request& request, httplib::Response& response) {
        for (int i = 0; i < kCookiesPerPage; ++i) {
            const int name = newNames ? nextCookie++ : i;
            response.set_header("Set-Cookie", "k" + std::to_string(name) + "=" +
                                                  std::string(kValueBytes, 'v') + "; Path=/");
        }
        response.set_content("<p>user" + request.get_param_value("pn") + "@example.com</p>",
                             "text/html");
    });
    server.Start();

    qm::FakeWindow window;
    qm::ResultList results;
    qm::HarvestContext context{window, results, "."};
    window.SetEditBox(qm::EditBox::Address, server.Url("/t"));
    window.SetEditBox(qm::EditBox::PageCount, std::to_string(kPages));

    const auto start = std::chrono::steady_clock::now();
    double first50 = 0;
    auto lastStart = start;
    for (int job = 0; job < jobs; ++job) {
        if (job == jobs - 50) lastStart = std::chrono::steady_clock::now();
        qm::HarvestEmails(context);
        if (job == 49) first50 = Seconds(start);
    }
    const double last50 = Seconds(lastStart);
    const double all = Seconds(start);
    const qm::CookieStoreSummary store = qm::SummariseCookieStore();
    std::printf("%.2f %.2f %.2f %.0f %zu %zu\n", first50, last50, all, PeakResidentMiB(),
                store.cookies, store.bytes / 1024);
    return results.RowCount() == kPages ? 0 : 1;  // each job starts a fresh list
}
