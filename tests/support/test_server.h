// Servers on 127.0.0.1 for tests that fetch pages, each on an ephemeral port and threads of its
// own, and a self-signed certificate made at test time:
// - LocalHttpServer: a cpp-httplib server (plain or TLS) with the test's handlers. The library is
//   not built for ThreadSanitizer, which reports races inside it: threaded tests use
//   RawHttpServer;
// - RawHttpServer: a socket listener that keeps every request's bytes exactly as they arrived,
//   with the client port it came from, and answers with the test's bytes; it closes after each
//   answer, keeps the connection for the next request, or holds it without answering;
// - ForwardingProxy: an HTTP proxy that forwards absolute-form requests and tunnels CONNECT.
// Built once as the static library qm_test_server (test_server.cpp); link that target.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qm::test {

// The address of a server of this file: http://127.0.0.1:port/path, and for "https"
// https://localhost:port/path (the name the test certificates carry).
std::string LocalUrl(std::string_view scheme, int port, std::string_view path);

// A directory under the system's temporary directory, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

struct TlsFiles {
    std::string certFile;  // PEM; also the authority a client must trust
    std::string keyFile;   // PEM
};

// A self-signed certificate for localhost (subjectAltName DNS:localhost) with a P-256 key, valid
// from an hour ago for a day, written as cert.pem and key.pem into dir. HTTPS addresses name the
// servers "localhost" (LocalUrl), which libcurl resolves to the loopback addresses by itself:
// Windows' TLS layer refuses a certificate that names only an IP address.
TlsFiles MakeSelfSignedCertificate(const std::filesystem::path& dir);

// A cpp-httplib server on 127.0.0.1. Register handlers on Routes(), then Start(); it stops when
// destroyed.
class LocalHttpServer {
  public:
    LocalHttpServer();
    explicit LocalHttpServer(const TlsFiles& tls);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    httplib::Server& Routes() { return *server_; }

    void Start();

    int Port() const { return port_; }
    std::string Url(std::string_view path) const { return LocalUrl(scheme_, port_, path); }

  private:
    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = 0;
    std::thread thread_;
};

namespace detail {

// A socket descriptor (a Winsock SOCKET on Windows; -1 for none), closed when destroyed.
using SocketHandle = std::intptr_t;

class Socket {
  public:
    explicit Socket(SocketHandle fd = -1) : fd_(fd) {}
    ~Socket();
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    SocketHandle Fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    SocketHandle fd_;
};

// Every wait below wakes up every 20 ms to look at its stop flag.
Socket ListenOnLoopback(int& port);
Socket ConnectToLoopback(int port);
// Waits until one of the sockets is readable; false once stop is set. ready[i] tells which.
bool WaitReadable(const std::vector<SocketHandle>& fds, std::vector<bool>& ready,
                  const std::atomic<bool>& stop);
bool WaitReadable(SocketHandle fd, const std::atomic<bool>& stop);
Socket Accept(const Socket& listener, const std::atomic<bool>& stop);
// Appends what arrives; false on end of stream, error or stop.
bool ReadSome(const Socket& s, std::string& into, const std::atomic<bool>& stop);
// False when the connection no longer takes bytes.
bool WriteAll(const Socket& s, std::string_view bytes);
// The port of the connection's far end.
int PeerPort(const Socket& s);

}  // namespace detail

// The target of a request's first line ("GET /a?b HTTP/1.1" -> "/a?b").
std::string RequestTarget(std::string_view request);

// The value of the first header line of a request with exactly this name ("" when none).
std::string RequestHeaderValue(std::string_view request, std::string_view name);

// "HTTP/1.1 200 OK" with the given header lines, a Content-Length and the body.
std::string OkResponse(std::string_view body, const std::vector<std::string>& lines = {});

// Answer of a RawHttpServer to one request.
struct RawAnswer {
    std::string bytes;      // written as they stand
    bool thenHold = false;  // keep the connection open, silent, until the client or server ends
    bool keepOpen = false;  // read the next request on the same connection
    // Written over and over behind `bytes`, every `repeatEvery`, until the client goes away.
    std::string thenRepeat{};
    std::chrono::milliseconds repeatEvery{0};
    // Written once, `lateAfter` behind `bytes` (before the next request is read): bytes nobody
    // asked for, arriving while the client is idle or already sending its next request.
    std::string late{};
    std::chrono::milliseconds lateAfter{0};
    // Holds `late` back until the next request on this connection has been read and writes it
    // just before that request's answer, so it always meets a request already sent (`lateAfter`
    // is then unused).
    bool lateWithNextRequest = false;
    bool thenReset = false;  // end the connection with a reset instead of a close
};

// One request as it arrived, and the client port of its connection.
struct RawRequest {
    std::string bytes;
    int clientPort = 0;
};

// Accepts connections on 127.0.0.1, each served on a thread of its own: reads each request (head
// and a Content-Length body), keeps its bytes and writes the responder's answer. The responder
// may be called on several threads at once.
class RawHttpServer {
  public:
    using Responder = std::function<RawAnswer(const std::string& request)>;

    explicit RawHttpServer(Responder responder);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int Port() const { return port_; }
    std::string Url(std::string_view path) const { return LocalUrl("http", port_, path); }
    // Every request's bytes, in the order they arrived.
    std::vector<std::string> Requests() const;
    std::vector<RawRequest> RequestsWithPorts() const;
    int Connections() const { return connections_; }

  private:
    void Serve();
    void ServeConnection(detail::Socket client);

    Responder responder_;
    detail::Socket listener_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<RawRequest> requests_;
    // Each connection's thread is detached, so an ended one keeps nothing (on Windows a thread
    // not yet joined keeps its handle); the destructor waits until none is left.
    int serving_ = 0;
    std::condition_variable allServed_;
    std::thread thread_;
};

// An HTTP proxy on 127.0.0.1 for one connection at a time: an absolute-form request
// ("GET http://127.0.0.1:port/path HTTP/1.1") goes to that origin in origin form; CONNECT opens a
// tunnel. Keeps the request line of every request it was asked to carry.
class ForwardingProxy {
  public:
    ForwardingProxy();
    ~ForwardingProxy();
    ForwardingProxy(const ForwardingProxy&) = delete;
    ForwardingProxy& operator=(const ForwardingProxy&) = delete;

    // The proxy as HttpRequest takes it: host and port.
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> RequestLines() const;

  private:
    void Serve();
    void Carry(const detail::Socket& client);
    void Pump(const detail::Socket& client, const detail::Socket& origin,
              const std::string& pendingForOrigin);

    detail::Socket listener_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requestLines_;
    std::thread thread_;
};

}  // namespace qm::test
