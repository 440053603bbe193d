// Fetching pages over a slow network, one after another: 30 HTTPS pages of about 30 KB through a
// relay on 127.0.0.1 that delays every chunk by a fixed one-way time in each direction and holds a
// new connection's first byte for one round trip (the TCP handshake). The server keeps
// connections alive and has a certificate made at run time.
//
// Both contenders run as whole processes over the same addresses: this program in fetch mode
// (HttpRequest, trusting the run's certificate) and the `curl` command line fetching the 30
// addresses in one invocation. Three alternating rounds; prints the median seconds of each and
// the floor (pages x round trip): "<ours> <curl> <floor>".
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/http_settings.h"
#include "support/test_server.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using qm::test::detail::Socket;

constexpr int kPages = 30;
constexpr size_t kPageBytes = 30 * 1024;
constexpr auto kOneWay = std::chrono::milliseconds(20);
constexpr auto kRoundTrip = 2 * kOneWay;
constexpr int kRounds = 3;

// Copies one direction of a relayed connection: a reader stamps each chunk with the time it may
// be delivered, a writer delivers it then. The end of the stream travels with the same delay.
class DelayedPipe {
  public:
    DelayedPipe(int from, int to, Clock::time_point notBefore)
        : from_(from), to_(to), notBefore_(notBefore) {
        reader_ = std::thread([this] { Read(); });
        writer_ = std::thread([this] { Write(); });
    }
    ~DelayedPipe() {
        reader_.join();
        writer_.join();
    }

  private:
    struct Chunk {
        Clock::time_point due;
        std::string bytes;  // empty: the end of the stream
    };

    void Read() {
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(from_, buffer, sizeof buffer, 0);
            const auto due = std::max(Clock::now(), notBefore_) + kOneWay;
            std::lock_guard lock(mutex_);
            queue_.push_back({due, n > 0 ? std::string(buffer, static_cast<size_t>(n)) : ""});
            arrived_.notify_one();
            if (n <= 0) return;
        }
    }

    void Write() {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock lock(mutex_);
                arrived_.wait(lock, [this] { return !queue_.empty(); });
                chunk = std::move(queue_.front());
                queue_.pop_front();
            }
            std::this_thread::sleep_until(chunk.due);
            if (chunk.bytes.empty()) {
                ::shutdown(to_, SHUT_WR);
                return;
            }
            for (size_t sent = 0; sent < chunk.bytes.size();) {
                const ssize_t n =
                    ::send(to_, chunk.bytes.data() + sent, chunk.bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
        }
    }

    int from_, to_;
    Clock::time_point notBefore_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Chunk> queue_;
    std::thread reader_, writer_;
};

// One relayed connection: client to server held for a round trip first, server to client not.
struct RelayedConnection {
    Socket client, server;
    DelayedPipe up, down;
    RelayedConnection(Socket c, Socket s, Clock::time_point accepted)
        : client(std::move(c)),
          server(std::move(s)),
          up(client.Fd(), server.Fd(), accepted + kRoundTrip),
          down(server.Fd(), client.Fd(), accepted) {}
};

class LatencyRelay {
  public:
    explicit LatencyRelay(int targetPort) : targetPort_(targetPort) {
        listener_ = qm::test::detail::ListenOnLoopback(port_);
        thread_ = std::thread([this] { Accept(); });
    }
    ~LatencyRelay() {
        stop_ = true;
        thread_.join();
        for (auto& connection : connections_) {
            ::shutdown(connection->client.Fd(), SHUT_RDWR);
            ::shutdown(connection->server.Fd(), SHUT_RDWR);
        }
        connections_.clear();
    }
    int Port() const { return port_; }

  private:
    void Accept() {
        while (!stop_) {
            Socket client = qm::test::detail::Accept(listener_, stop_);
            if (!client) continue;
            const auto accepted = Clock::now();
            Socket server = qm::test::detail::ConnectToLoopback(targetPort_);
            // The relay adds its own fixed delay; Nagle's wait for acknowledgements would add
            // more, depending on how chunks happen to fall.
            for (const int fd : {client.Fd(), server.Fd()}) {
                const int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            }
            connections_.push_back(std::make_unique<RelayedConnection>(
                std::move(client), std::move(server), accepted));
        }
    }

    int targetPort_;
    int port_ = 0;
    Socket listener_;
    std::atomic<bool> stop_{false};
    std::vector<std::unique_ptr<RelayedConnection>> connections_;
    std::thread thread_;
};

std::vector<std::string> PageAddresses(int relayPort) {
    std::vector<std::string> addresses;
    for (int i = 1; i <= kPages; ++i)
        addresses.push_back(qm::test::LocalUrl("https", relayPort, "/t?pn=" + std::to_string(i)));
    return addresses;
}

// Runs argv to its end with its standard output in `out`; returns the seconds it took.
double RunProcess(const std::vector<std::string>& argv, std::string& out) {
    int fds[2];
    if (::pipe(fds) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", args[0]);
        std::exit(1);
    }
    ::close(fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::chrono::duration<double> seconds = Clock::now() - start;
    ::close(fds[0]);
    posix_spawn_file_actions_destroy(&actions);
    return seconds.count();
}

// The sum of the numbers in `out`, one per line.
size_t SumOfLines(const std::string& out) {
    size_t sum = 0;
    for (size_t at = 0; at < out.size();) {
        sum += std::strtoul(out.c_str() + at, nullptr, 10);
        at = out.find('\n', at);
        if (at == std::string::npos) break;
        ++at;
    }
    return sum;
}

void CheckAllPages(const char* who, size_t bytes) {
    if (bytes != kPages * kPageBytes) {
        std::fprintf(stderr, "%s fetched %zu bytes, expected %zu\n", who, bytes,
                     kPages * kPageBytes);
        std::exit(1);
    }
}

// Fetch mode: argv = program "--fetch" ca-file address...; prints the body size of each.
int Fetch(int argc, char** argv) {
    const qm::HttpSettings settings{.extraCaFile = argv[2]};
    for (int i = 3; i < argc; ++i)
        std::printf("%zu\n", qm::HttpRequest(argv[i], {}, settings).size());
    return 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--fetch") return Fetch(argc, argv);

    qm::test::TempDir dir;
    const qm::test::TlsFiles tls = qm::test::MakeSelfSignedCertificate(dir.Path());
    qm::test::LocalHttpServer server(tls);
    std::string page(kPageBytes, 'x');
    for (size_t i = 0; i < page.size(); i += 64) page[i] = '\n';
    server.Routes().set_keep_alive_max_count(1000);
    server.Routes().set_tcp_nodelay(true);  // like a real server: no Nagle wait for the body
    server.Routes().Get("/t", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(page, "text/html");
    });
    server.Start();
    LatencyRelay relay(server.Port());
    const std::vector<std::string> addresses = PageAddresses(relay.Port());

    std::vector<std::string> ours{"/proc/self/exe", "--fetch", tls.certFile};
    std::vector<std::string> curl{"curl",       "--silent",    "--http1.1",
                                  "--noproxy",  "*",           "--cacert",
                                  tls.certFile, "--write-out", "%{size_download}\\n"};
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
