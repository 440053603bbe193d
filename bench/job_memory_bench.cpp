// Memory of big pages after the jobs are done: rounds of five e-mail jobs at once, each over two
// 64 MiB pages from a local server (an address every 64 KiB, so the list stays small), as five
// presses of 采集邮箱 in the window run them. The jobs run in a process of their own, so the
// server's memory is not counted.
//
//   job_memory_bench [rounds, default 3] [jobs at once, default 5] [MiB ahead, default 64]
//
// Prints the resident memory of the jobs' process, in MiB, before the first round and after
// each, then its peak: "<before> <after round 1> … <peak>". With 0 MiB ahead a job fetches each
// page only when it is ready to search it, one page after another, as it did before pages were
// fetched ahead.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/link_relay.h"
#include "harvest/harvest_jobs.h"
#include "support/fake_window.h"
#include "support/test_server.h"

namespace {

constexpr size_t kPageBytes = size_t{64} << 20;
constexpr int kPagesPerJob = 2;

// A field of /proc/self/status in MiB.
double StatusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field)) / 1024.0;
    }
    return -1;
}

// Jobs mode: argv = program "--jobs" thread-address rounds jobs-at-once MiB-ahead.
int RunRounds(char** argv) {
    qm::FakeWindow window;
    qm::ResultList results;
    qm::HarvestContext context{window, results, "."};
    const int jobsAtOnce = std::atoi(argv[4]);
    context.fetchAheadBytes = std::strtoul(argv[5], nullptr, 10) << 20;
    window.SetEditBox(qm::EditBox::Address, argv[2]);
    window.SetEditBox(qm::EditBox::PageCount, std::to_string(kPagesPerJob));
    std::printf("%.0f", StatusMiB("VmRSS:"));
    for (int round = std::atoi(argv[3]); round > 0; --round) {
        for (int job = 0; job < jobsAtOnce; ++job) qm::StartEmailJob(context);
        window.JoinThreads();
        std::printf(" %.0f", StatusMiB("VmRSS:"));
    }
    std::printf(" %.0f\n", StatusMiB("VmHWM:"));
    return results.RowCount() > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--jobs") return RunRounds(argv);
    const std::string rounds = argc > 1 ? argv[1] : "3";
    const std::string jobsAtOnce = argc > 2 ? argv[2] : "5";
    const std::string aheadMiB = argc > 3 ? argv[3] : "64";

    std::string page;
    page.reserve(kPageBytes);
    for (int n = 0; page.size() < kPageBytes; ++n) {
        std::string block = "<p>user" + std::to_string(n) + "@example.com</p>\n";
        block.resize(std::min<size_t>(64 << 10, kPageBytes - page.size()), ' ');
        page += block;
    }
    qm::test::LocalHttpServer server;
    server.Routes().new_task_queue = [] { return new httplib::ThreadPool(64); };
    // The page is streamed from the one copy, so the server holds no page per request.
    server.Routes().Get("/t", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(page.size(), "application/octet-stream",
                                      [&](size_t offset, size_t length, httplib::DataSink& sink) {
                                          return sink.write(page.data() + offset,
                                                            std::min<size_t>(length, 1 << 20));
                                      });
    });
    server.Start();

    std::string out;
    qm::bench::RunProcess(
        {"/proc/self/exe", "--jobs", server.Url("/t"), rounds, jobsAtOnce, aheadMiB}, out);
    std::fputs(out.c_str(), stdout);
    return out.empty() ? 1 : 0;
}
