// Memory of big pages: rounds of e-mail jobs at once, each over pages from a local server (an
// address every 64 KiB, so the list stays small), as presses of 采集邮箱 in the window run them.
// The jobs run in a process of their own, so the server's memory is not counted.
//
//   job_memory_bench [rounds, default 3] [jobs at once, default 5] [MiB ahead, default 64]
//                    [pages per job, default 2] [page MiB, default 64]
//                    [encoding: identity (default), gzip, br, zstd, br-wide or zstd-wide]
//                    [ms between sixteenths of a page, default 0]
//
// Prints the resident memory of the jobs' process, in MiB, before the first round and after
// each, then its peak: "<before> <after round 1> … <peak>". With 0 MiB ahead a job fetches each
// page only when it is ready to search it, one page after another, as it did before pages were
// fetched ahead. Under an encoding each page is sent compressed (the test encoders' default
// levels; "-wide": the widest windows the decoders accept), so the decoders' windows and state
// are in the figures too. With a pause between the sixteenths of each page as sent, pages arrive
// slowly (as over a slow link, where every fetcher has a page on its way) rather than as fast as
// the job searches them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/link_relay.h"
#include "harvest/harvest_jobs.h"
#include "support/compression.h"
#include "support/fake_window.h"
#include "support/test_server.h"

namespace {

// A field of /proc/self/status in MiB.
double StatusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field)) / 1024.0;
    }
    return -1;
}

// Jobs mode: argv = program "--jobs" thread-address rounds jobs-at-once MiB-ahead pages.
int RunRounds(char** argv) {
    qm::FakeWindow window;
    qm::ResultList results;
    qm::HarvestContext context{window, results, "."};
    const int jobsAtOnce = std::atoi(argv[4]);
    context.fetchAheadBytes = std::strtoul(argv[5], nullptr, 10) << 20;
    window.SetEditBox(qm::EditBox::Address, argv[2]);
    window.SetEditBox(qm::EditBox::PageCount, argv[6]);
    std::printf("%.0f", StatusMiB("VmRSS:"));
    for (int round = std::atoi(argv[3]); round > 0; --round) {
        for (int job = 0; job < jobsAtOnce; ++job) qm::StartEmailJob(context);
        window.JoinThreads();
        std::printf(" %.0f", StatusMiB("VmRSS:"));
    }
    std::printf(" %.0f\n", StatusMiB("VmHWM:"));
    return results.RowCount() > 0 ? 0 : 1;
}

// The page as sent under the encoding; empty for an encoding the bench does not know.
std::string Encoded(const std::string& page, const std::string& encoding) {
    if (encoding == "identity") return page;
    if (encoding == "gzip") return qm::test::Gzip(page);
    if (encoding == "br") return qm::test::Brotli(page);
    if (encoding == "zstd") return qm::test::Zstd(page);
    if (encoding == "br-wide") return qm::test::BrotliWide(page);
    if (encoding == "zstd-wide") return qm::test::ZstdWide(page);
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[1]) == "--jobs") return RunRounds(argv);
    auto arg = [&](int i, const char* otherwise) {
        return std::string(argc > i ? argv[i] : otherwise);
    };
    const std::string rounds = arg(1, "3"), jobsAtOnce = arg(2, "5"), aheadMiB = arg(3, "64");
    const std::string pages = arg(4, "2"), encoding = arg(6, "identity");
    const std::size_t pageBytes = std::stoul(arg(5, "64")) << 20;
    const std::chrono::milliseconds pause(std::stoul(arg(7, "0")));

    std::string page;
    page.reserve(pageBytes);
    for (int n = 0; page.size() < pageBytes; ++n) {
        std::string block = "<p>user" + std::to_string(n) + "@example.com</p>\n";
        block.resize(std::min<size_t>(64 << 10, pageBytes - page.size()), ' ');
        page += block;
    }
    const std::string sent = Encoded(page, encoding);
    if (sent.empty()) {
        std::fprintf(stderr, "unknown encoding %s\n", encoding.c_str());
        return 2;
    }
    qm::test::LocalHttpServer server;
    server.Routes().new_task_queue = [] { return new httplib::ThreadPool(64); };
    // The page is streamed from the one copy, so the server holds no page per request.
    server.Routes().Get("/t", [&](const httplib::Request&, httplib::Response& response) {
        if (encoding != "identity") {
            response.set_header("Content-Encoding", encoding.substr(0, encoding.find('-')));
        }
        const std::size_t piece = pause.count() > 0 ? sent.size() / 16 + 1 : std::size_t{1} << 20;
        response.set_content_provider(
            sent.size(), "application/octet-stream",
            [&, piece](size_t offset, size_t length, httplib::DataSink& sink) {
                if (offset > 0) std::this_thread::sleep_for(pause);
                return sink.write(sent.data() + offset, std::min(length, piece));
            });
    });
    server.Start();

    std::string out;
    qm::bench::RunProcess(
        {"/proc/self/exe", "--jobs", server.Url("/t"), rounds, jobsAtOnce, aheadMiB, pages}, out);
    std::fputs(out.c_str(), stdout);
    return out.empty() ? 1 : 0;
}
