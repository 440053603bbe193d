// Fetching 1,000 local 20 KB pages one after another: HttpRequest against a plain libcurl loop
// that makes a new easy handle per page. Both run in this process against the same server on
// 127.0.0.1, alternating over several rounds; prints the median pages per second of each:
// "<ours> <plain>".
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/processor_time.h"
#include "net/http_request.h"

namespace {

constexpr int kPages = 1000;
constexpr int kRounds = 5;
constexpr size_t kPageBytes = 20 * 1024;

// Answers every connection with the same 20 KB page and closes it.
class PageServer {
  public:
    PageServer() {
        std::string page(kPageBytes, 'x');
        // Overwrites every 64th byte, starting at 0, so the page gets 320 line ends and stays
        // 20480 bytes long.
        for (size_t i = 0; i < page.size(); i += 64) page[i] = '\n';
        // "Connection: close" makes each fetch open a new connection, so neither side gains from
        // keeping one alive.
        response_ = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                    std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port stays 0, so the system picks a free one; getsockname then reads it back for
        // Url().
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 128) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("listen");
            std::exit(1);
        }
        port_ = ntohs(address.sin_port);
        // Started last, once response_ and listener_ are set, because Serve uses both without a
        // lock.
        thread_ = std::thread([this] { Serve(); });
    }
    ~PageServer() {
        ::shutdown(listener_, SHUT_RDWR);
        // The shutdown makes the blocked accept fail, which ends Serve; the descriptor is closed
        // only after the join, so the thread never calls accept on a closed one.
        thread_.join();
        ::close(listener_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page"; }

  private:
    // Handles one connection at a time on a single thread, which is enough because the fetches
    // come one after another.
    void Serve() {
        for (;;) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[4096];
            // The request may arrive in pieces, so it is gathered until the blank line that ends
            // its headers.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            for (size_t sent = 0; sent < response_.size();) {
                // send may take only part of the page, hence the loop; MSG_NOSIGNAL turns a closed
                // peer into an error return instead of a signal that would end the process.
                const ssize_t n =
                    ::send(client, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            ::close(client);
        }
    }

    std::string response_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Ends the run on a page of the wrong size, so that a failed or cut-off fetch is not counted as a
// fast one.
void Check(size_t bodyBytes) {
    if (bodyBytes != kPageBytes) {
        std::fprintf(stderr, "page of %zu bytes, expected %zu\n", bodyBytes, kPageBytes);
        std::exit(1);
    }
}

// libcurl hands over the body in chunks; returning any other count than it passed would abort the
// transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void FetchWithHttpRequest(const std::string& url) { Check(qm::HttpRequest(url).size()); }

// The connection cache belongs to the handle, so a fresh handle carries nothing over from the page
// before. A transfer that fails part way shows up in Check as a short body.
void FetchWithPlainCurl(const std::string& url) {
    CURL* handle = curl_easy_init();
    std::string body;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(handle);
    curl_easy_cleanup(handle);
    Check(body.size());
}

template <typename Fetch>
double PagesPerSecond(const std::string& url, Fetch fetch) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPages; ++i) fetch(url);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    // For example, 1000 pages in 0.5 s give 2000 pages per second.
    return kPages / seconds.count();
}

}  // namespace

using qm::bench::Median;

int main() {
    // Comes before PageServer starts its thread, since global initialisation is not thread-safe in
    // every libcurl build.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    PageServer server;
    const std::string url = server.Url();
    // Keeps one-time costs of the first fetches out of the timed rounds.
    for (int i = 0; i < 50; ++i) {  // warm-up of both roads
        FetchWithHttpRequest(url);
        FetchWithPlainCurl(url);
    }
    std::vector<double> ours, plain;
    // Both sides run in each round, so a slow spell of the machine tends to touch both rather than
    // one.
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(PagesPerSecond(url, FetchWithHttpRequest));
        plain.push_back(PagesPerSecond(url, FetchWithPlainCurl));
    }
    std::printf("%.0f %.0f\n", Median(ours), Median(plain));
    return 0;
}
