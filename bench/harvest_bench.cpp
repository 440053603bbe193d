// Times an e-mail harvest of 50 pages from a local server, page by page through the real job,
// against a plain libcurl loop fetching the same 50 pages (a new handle per page). Three rounds,
// each a harvest and then a plain loop, so a change in the machine's load falls on both.
//
//   harvest_bench [pages]
//   prints: <median ms per page, harvest> <median ms per page, plain fetch> <rows a harvest>
// and fails when a harvest missed rows or a plain fetch failed.
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/processor_time.h"
#include "harvest/harvest_jobs.h"
#include "harvest/result_list.h"

namespace {

constexpr int kRounds = 3;
constexpr int kRowsPerPage = 40;

// A forum-like thread page: Chinese text (UTF-8, as most forums serve today), markup, and a few
// addresses glued to Chinese characters.
std::string MakePage(int page) {
    std::string html = "<html><head><meta charset=\"utf-8\"><title>帖子</title></head><body>";
    for (int post = 0; post < kRowsPerPage; ++post) {
        html += "<div class=\"post\"><a href=\"/home/main?id=tb.1.a6b8c9d0." +
                std::to_string(post) + "\">楼主</a><p>求资源，发我邮箱谢谢";
        html += "user" + std::to_string(page * 100 + post) + ".name@example" +
                std::to_string(post % 7) + ".com";
        html += "，已经顶帖了，楼主好人一生平安。QQ群 " + std::to_string(20000000 + post) +
                " 欢迎加入讨论。</p></div>\n";
    }
    html += "</body></html>";
    return html;
}

class BenchWindow : public qm::Window {
  public:
    explicit BenchWindow(std::string address, int pages)
        : address_(std::move(address)), pages_(std::to_string(pages)) {}
    qm::Text ReadEditBox(qm::EditBox box) override {
        return box == qm::EditBox::Address ? address_ : pages_;
    }
    void SetStatusText(const qm::Text&) override {}
    bool StartJobThread(std::function<void()> routine) override {
        std::thread(std::move(routine)).detach();
        return true;
    }
    void WaitHandlingEvents(const std::atomic<bool>&) override {}
    void WakeWaiter() override {}
    void ReportJob(const qm::JobReport&) override {}
    void ShowMessage(const qm::Text&) override {}

  private:
    std::string address_, pages_;
};

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One e-mail job over `pages` pages of `address`, in milliseconds per page.
double HarvestMsPerPage(const std::string& address, int pages, qm::ResultList& results) {
    BenchWindow window(address, pages);
    qm::HarvestContext context{window, results, "."};
    const auto start = std::chrono::steady_clock::now();
    qm::HarvestEmails(context);
    return Seconds(start) * 1000 / pages;
}

// The same pages through plain libcurl, a new handle per page, in milliseconds per page; counts
// the fetches that failed in `failed`.
double PlainMsPerPage(const std::string& address, int pages, int& failed) {
    const auto start = std::chrono::steady_clock::now();
    for (int page = 1; page <= pages; ++page) {
        CURL* curl = curl_easy_init();
        const std::string url = address + "?pn=" + std::to_string(page);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
        if (curl_easy_perform(curl) != CURLE_OK) ++failed;
        curl_easy_cleanup(curl);
    }
    return Seconds(start) * 1000 / pages;
}

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 50;
    if (pages < 1) return 2;
    curl_global_init(CURL_GLOBAL_ALL);

    httplib::Server server;
    // As real servers do on kept connections: no Nagle wait between the headers and the body,
    // which a client's delayed acknowledgement would otherwise stretch to tens of milliseconds.
    server.set_tcp_nodelay(true);
    server.Get("/thread", [](const httplib::Request& request, httplib::Response& response) {
        const int page =
            request.has_param("pn") ? std::atoi(request.get_param_value("pn").c_str()) : 1;
        // A type cpp-httplib does not compress on the fly (brotli at its slowest when the client
        // asks for encodings, as HttpRequest does): the row measures the harvest, not the
        // server's compressor. The charset still comes with it.
        response.set_content(MakePage(page), "application/octet-stream; charset=utf-8");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/thread";

    // One page first: the code-page tables are built once per process (about 20 ms), which is
    // not a per-page cost.
    qm::ResultList results;
    HarvestMsPerPage(address, 1, results);

    std::vector<double> ours, plain;
    bool allRows = true;
    int failed = 0;
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(HarvestMsPerPage(address, pages, results));
        allRows = allRows && results.RowCount() == pages * kRowsPerPage;
        plain.push_back(PlainMsPerPage(address, pages, failed));
    }

    server.stop();
    serving.join();
    std::printf("%.3f %.3f %d\n", qm::bench::Median(ours), qm::bench::Median(plain),
                results.RowCount());
    return allRows && failed == 0 ? 0 : 1;
}
