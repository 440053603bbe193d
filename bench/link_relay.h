// A network link on 127.0.0.1 for the benchmarks that fetch over a slow network, and running a
// contender as a whole process.
//
// LinkRelay accepts connections and relays each to a target port through two one-way pipes. A
// pipe delays every byte by the one-way time and, when the link has a rate, sends its bytes one
// after another at that rate, as a link does: a piece may start only when it has arrived and the
// previous piece has left. A new connection's first byte to the server is held for one round trip
// (the TCP handshake). The rate is each connection's own, or with `sharedRate` one link's that all
// connections share, each direction sending its pieces one after another whichever connection
// they belong to.
#pragma once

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

namespace qm::bench {

using Clock = std::chrono::steady_clock;
using test::detail::Socket;

struct LinkShape {
    std::chrono::milliseconds oneWay{20};
    double bitsPerSecond = 0;  // 0: no cap
    bool sharedRate = false;   // one cap for all connections together
};

// When one direction of the link has sent the last piece given to it.
struct LinkClock {
    std::mutex mutex;
    Clock::time_point free{};
};

// Copies one direction of a relayed connection: a reader stamps each piece with the time it may
// be delivered, a writer delivers it then. The end of the stream travels with the same delay.
class DelayedPipe {
  public:
    // `shared`: the direction's clock when the rate is shared, else null.
    DelayedPipe(int from, int to, Clock::time_point notBefore, LinkShape link, LinkClock* shared)
        : from_(from), to_(to), notBefore_(notBefore), link_(link), shared_(shared) {
        reader_ = std::thread([this] { Read(); });
        writer_ = std::thread([this] { Write(); });
    }
    ~DelayedPipe() {
        reader_.join();
        writer_.join();
    }

  private:
    // With a rate, bytes travel in pieces of one TCP segment, each leaving after the one before.
    static constexpr size_t kSegment = 1448;

    struct Chunk {
        Clock::time_point due;
        std::string bytes;  // empty: the end of the stream
    };

    Clock::time_point Due(size_t bytes) {
        const auto arrival = std::max(Clock::now(), notBefore_);
        if (link_.bitsPerSecond <= 0) return arrival + link_.oneWay;
        std::unique_lock<std::mutex> sharedLock;
        if (shared_ != nullptr) sharedLock = std::unique_lock(shared_->mutex);
        Clock::time_point& linkFree = shared_ != nullptr ? shared_->free : linkFree_;
        const auto start = std::max(arrival, linkFree);
        linkFree =
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                        static_cast<double>(bytes) * 8 / link_.bitsPerSecond));
        return linkFree + link_.oneWay;
    }

    void Read() {
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(from_, buffer, sizeof buffer, 0);
            std::lock_guard lock(mutex_);
            if (n <= 0) {
                queue_.push_back({Due(0), ""});
                arrived_.notify_one();
                return;
            }
            const size_t piece = link_.bitsPerSecond > 0 ? kSegment : sizeof buffer;
            for (size_t at = 0; at < static_cast<size_t>(n); at += piece) {
                const size_t size = std::min(piece, static_cast<size_t>(n) - at);
                queue_.push_back({Due(size), std::string(buffer + at, size)});
            }
            arrived_.notify_one();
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
    LinkShape link_;
    LinkClock* shared_;
    Clock::time_point linkFree_{};  // when the link has sent the last piece given to it
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Chunk> queue_;
    std::thread reader_, writer_;
};

// One relayed connection: client to server held for a round trip first, server to client not.
struct RelayedConnection {
    Socket client, server;
    DelayedPipe up, down;
    RelayedConnection(Socket c, Socket s, Clock::time_point accepted, LinkShape link,
                      LinkClock* upClock, LinkClock* downClock)
        : client(std::move(c)),
          server(std::move(s)),
          up(client.Fd(), server.Fd(), accepted + 2 * link.oneWay, link, upClock),
          down(server.Fd(), client.Fd(), accepted, link, downClock) {}
};

class LinkRelay {
  public:
    LinkRelay(int targetPort, LinkShape link) : targetPort_(targetPort), link_(link) {
        listener_ = test::detail::ListenOnLoopback(port_);
        thread_ = std::thread([this] { Accept(); });
    }
    ~LinkRelay() {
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
            Socket client = test::detail::Accept(listener_, stop_);
            if (!client) continue;
            const auto accepted = Clock::now();
            Socket server = test::detail::ConnectToLoopback(targetPort_);
            // The relay adds its own fixed delay; Nagle's wait for acknowledgements would add
            // more, depending on how chunks happen to fall.
            for (const int fd : {client.Fd(), server.Fd()}) {
                const int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            }
            connections_.push_back(std::make_unique<RelayedConnection>(
                std::move(client), std::move(server), accepted, link_,
                link_.sharedRate ? &upClock_ : nullptr, link_.sharedRate ? &downClock_ : nullptr));
        }
    }

    int targetPort_;
    LinkShape link_;
    int port_ = 0;
    Socket listener_;
    std::atomic<bool> stop_{false};
    LinkClock upClock_, downClock_;  // the shared rate's, both directions
    std::vector<std::unique_ptr<RelayedConnection>> connections_;
    std::thread thread_;
};

// Runs argv to its end with its standard output in `out`; returns the seconds it took.
inline double RunProcess(const std::vector<std::string>& argv, std::string& out) {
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

// The numbers in `out`, one per line.
inline std::vector<size_t> NumbersOfLines(const std::string& out) {
    std::vector<size_t> numbers;
    for (size_t at = 0; at < out.size();) {
        numbers.push_back(std::strtoul(out.c_str() + at, nullptr, 10));
        at = out.find('\n', at);
        if (at == std::string::npos) break;
        ++at;
    }
    return numbers;
}

// The addresses of pages 1 to count of the thread "/t", reached through the relay.
inline std::vector<std::string> PageAddresses(int relayPort, int count) {
    std::vector<std::string> addresses;
    for (int i = 1; i <= count; ++i)
        addresses.push_back(test::LocalUrl("https", relayPort, "/t?pn=" + std::to_string(i)));
    return addresses;
}

// The contenders' commands before their addresses: this program in fetch mode, and the curl
// command line over HTTP/1.1, with no proxy, trusting the run's certificate and printing each
// download's size on a line of its own.
inline std::vector<std::string> OwnFetchCommand(const std::string& certFile) {
    return {"/proc/self/exe", "--fetch", certFile};
}
inline std::vector<std::string> CurlCommand(const std::string& certFile) {
    return {"curl",     "--silent", "--http1.1",   "--noproxy",          "*",
            "--cacert", certFile,   "--write-out", "%{size_download}\\n"};
}

// Fetch mode: argv = program "--fetch" ca-file address...; fetches each address with HttpRequest
// and prints the size of its body.
inline int FetchPages(int argc, char** argv) {
    const HttpSettings settings{.extraCaFile = argv[2]};
    for (int i = 3; i < argc; ++i) std::printf("%zu\n", HttpRequest(argv[i], {}, settings).size());
    return 0;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace qm::bench
