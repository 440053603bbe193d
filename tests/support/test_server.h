// Servers on 127.0.0.1 for tests that fetch pages, each on an ephemeral port and a thread of its
// own, and a self-signed certificate made at test time:
// - LocalHttpServer: a cpp-httplib server (plain or TLS) with the test's handlers. The library is
//   not built for ThreadSanitizer, which reports races inside it: threaded tests use
//   RawHttpServer;
// - RawHttpServer: a socket listener that keeps every request's bytes exactly as they arrived and
//   answers with the test's bytes, or holds the connection without answering;
// - ForwardingProxy: an HTTP proxy that forwards absolute-form requests and tunnels CONNECT.
// Link the CMake target qm_test_server.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qm::test {

inline std::string LocalUrl(std::string_view scheme, int port, std::string_view path) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + std::string(path);
}

// A directory under the system's temporary directory, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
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

// A self-signed certificate for 127.0.0.1 (subjectAltName IP:127.0.0.1) with a P-256 key, valid
// from an hour ago for a day, written as cert.pem and key.pem into dir.
inline TlsFiles MakeSelfSignedCertificate(const std::filesystem::path& dir) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    if (!key || !cert) throw std::runtime_error("OpenSSL could not make a key or certificate");
    X509* x = cert.get();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), static_cast<long>(std::time(nullptr)));
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, key.get());
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    const std::pair<int, const char*> extensions[] = {
        {NID_basic_constraints, "critical,CA:TRUE"},
        {NID_key_usage, "critical,digitalSignature,keyCertSign"},
        {NID_subject_key_identifier, "hash"},
        {NID_subject_alt_name, "IP:127.0.0.1"},
    };
    for (const auto& [nid, value] : extensions) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        if (ext == nullptr) throw std::runtime_error("OpenSSL rejected a certificate extension");
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    if (X509_sign(x, key.get(), EVP_sha256()) == 0) throw std::runtime_error("X509_sign failed");

    TlsFiles files{(dir / "cert.pem").string(), (dir / "key.pem").string()};
    auto writePem = [](const std::string& path, auto write) {
        std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "w"),
                                                           &std::fclose);
        if (!file || write(file.get()) == 0) throw std::runtime_error("cannot write " + path);
    };
    writePem(files.certFile, [&](FILE* f) { return PEM_write_X509(f, x); });
    writePem(files.keyFile, [&](FILE* f) {
        return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return files;
}

// A cpp-httplib server on 127.0.0.1. Register handlers on Routes(), then Start(); it stops when
// destroyed.
class LocalHttpServer {
  public:
    LocalHttpServer() : server_(std::make_unique<httplib::Server>()), scheme_("http") {}
    explicit LocalHttpServer(const TlsFiles& tls)
        : server_(std::make_unique<httplib::SSLServer>(tls.certFile.c_str(), tls.keyFile.c_str())),
          scheme_("https") {}
    ~LocalHttpServer() {
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    httplib::Server& Routes() { return *server_; }

    void Start() {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("cannot bind a port on 127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // stop() only ends a server that already runs.
        while (!server_->is_running()) std::this_thread::yield();
    }

    int Port() const { return port_; }
    std::string Url(std::string_view path) const { return LocalUrl(scheme_, port_, path); }

  private:
    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = 0;
    std::thread thread_;
};

namespace detail {

// Sockets with a stop flag: every wait wakes up every 20 ms to look at it.
class Socket {
  public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int Fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_;
};

inline sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

inline Socket ListenOnLoopback(int& port) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    if (!s || ::bind(s.Fd(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(s.Fd(), 64) != 0 ||
        ::getsockname(s.Fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return s;
}

inline Socket ConnectToLoopback(int port) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = LoopbackAddress(port);
    if (s && ::connect(s.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return Socket();
    }
    return s;
}

// Waits until one of the sockets is readable; false once stop is set. ready[i] tells which.
inline bool WaitReadable(const std::vector<int>& fds, std::vector<bool>& ready,
                         const std::atomic<bool>& stop) {
    std::vector<pollfd> polled;
    for (const int fd : fds) polled.push_back({fd, POLLIN, 0});
    while (!stop) {
        const int n = ::poll(polled.data(), polled.size(), 20);
        if (n < 0 && errno != EINTR) return false;
        if (n <= 0) continue;
        ready.assign(fds.size(), false);
        for (size_t i = 0; i < polled.size(); ++i) ready[i] = polled[i].revents != 0;
        return true;
    }
    return false;
}

inline bool WaitReadable(int fd, const std::atomic<bool>& stop) {
    std::vector<bool> ready;
    return WaitReadable(std::vector<int>{fd}, ready, stop);
}

inline Socket Accept(const Socket& listener, const std::atomic<bool>& stop) {
    if (!WaitReadable(listener.Fd(), stop)) return Socket();
    return Socket(::accept4(listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC));
}

// Appends what arrives; false on end of stream, error or stop.
inline bool ReadSome(const Socket& s, std::string& into, const std::atomic<bool>& stop) {
    if (!WaitReadable(s.Fd(), stop)) return false;
    char buffer[16384];
    const ssize_t n = ::recv(s.Fd(), buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    into.append(buffer, static_cast<size_t>(n));
    return true;
}

inline void WriteAll(const Socket& s, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(s.Fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// Reads up to and including the blank line that ends a request head; bytes behind it stay in
// `head` too. Returns the length of the head, or 0 when none arrived.
inline size_t ReadHead(const Socket& s, std::string& head, const std::atomic<bool>& stop) {
    size_t end;
    while ((end = head.find("\r\n\r\n")) == head.npos) {
        if (!ReadSome(s, head, stop)) return 0;
    }
    return end + 4;
}

inline size_t ContentLength(std::string_view head) {
    std::string lower(head);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find("\r\ncontent-length:");
    return at == lower.npos ? 0 : std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

}  // namespace detail

// The target of a request's first line ("GET /a?b HTTP/1.1" -> "/a?b").
inline std::string RequestTarget(std::string_view request) {
    const size_t start = request.find(' ') + 1;
    return std::string(request.substr(start, request.find(' ', start) - start));
}

// The value of the first header line of a request with exactly this name ("" when none).
inline std::string RequestHeaderValue(std::string_view request, std::string_view name) {
    const std::string prefix = "\r\n" + std::string(name) + ": ";
    const size_t at = request.find(prefix);
    if (at == request.npos) return {};
    const size_t start = at + prefix.size();
    return std::string(request.substr(start, request.find("\r\n", start) - start));
}

// "HTTP/1.1 200 OK" with the given header lines, a Content-Length and the body.
inline std::string OkResponse(std::string_view body, const std::vector<std::string>& lines = {}) {
    std::string response = "HTTP/1.1 200 OK\r\n";
    for (const std::string& line : lines) response += line + "\r\n";
    return response + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body);
}

// Answer of a RawHttpServer to one request.
struct RawAnswer {
    std::string bytes;      // written as they stand
    bool thenHold = false;  // keep the connection open, silent, until the client or server ends
};

// Accepts one connection after the other on 127.0.0.1, reads each request (head and a
// Content-Length body), keeps its bytes and writes the responder's answer.
class RawHttpServer {
  public:
    using Responder = std::function<RawAnswer(const std::string& request)>;

    explicit RawHttpServer(Responder responder) : responder_(std::move(responder)) {
        listener_ = detail::ListenOnLoopback(port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~RawHttpServer() {
        stop_ = true;
        thread_.join();
    }
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int Port() const { return port_; }
    std::string Url(std::string_view path) const { return LocalUrl("http", port_, path); }
    std::vector<std::string> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    void Serve() {
        while (!stop_) {
            const detail::Socket client = detail::Accept(listener_, stop_);
            if (!client) continue;
            std::string request;
            const size_t headLength = detail::ReadHead(client, request, stop_);
            if (headLength == 0) continue;
            const size_t total = headLength + detail::ContentLength(request.substr(0, headLength));
            while (request.size() < total && detail::ReadSome(client, request, stop_)) {
            }
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            const RawAnswer answer = responder_(request);
            detail::WriteAll(client, answer.bytes);
            if (answer.thenHold) {
                std::string ignored;
                while (detail::ReadSome(client, ignored, stop_)) {
                }
            }
            ::shutdown(client.Fd(), SHUT_WR);
        }
    }

    Responder responder_;
    detail::Socket listener_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// An HTTP proxy on 127.0.0.1 for one connection at a time: an absolute-form request
// ("GET http://127.0.0.1:port/path HTTP/1.1") goes to that origin in origin form; CONNECT opens a
// tunnel. Keeps the request line of every request it was asked to carry.
class ForwardingProxy {
  public:
    ForwardingProxy() {
        listener_ = detail::ListenOnLoopback(port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ForwardingProxy() {
        stop_ = true;
        thread_.join();
    }
    ForwardingProxy(const ForwardingProxy&) = delete;
    ForwardingProxy& operator=(const ForwardingProxy&) = delete;

    // The proxy as HttpRequest takes it: host and port.
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> RequestLines() const {
        std::lock_guard lock(mutex_);
        return requestLines_;
    }

  private:
    static int PortBehindLastColon(std::string_view hostPort) {
        return std::atoi(std::string(hostPort.substr(hostPort.rfind(':') + 1)).c_str());
    }

    void Serve() {
        while (!stop_) {
            const detail::Socket client = detail::Accept(listener_, stop_);
            if (client) Carry(client);
        }
    }

    void Carry(const detail::Socket& client) {
        std::string head;
        if (detail::ReadHead(client, head, stop_) == 0) return;
        const std::string requestLine = head.substr(0, head.find("\r\n"));
        {
            std::lock_guard lock(mutex_);
            requestLines_.push_back(requestLine);
        }
        const size_t space1 = requestLine.find(' ');
        const size_t space2 = requestLine.rfind(' ');
        const std::string method = requestLine.substr(0, space1);
        const std::string target = requestLine.substr(space1 + 1, space2 - space1 - 1);
        if (method == "CONNECT") {
            const detail::Socket origin = detail::ConnectToLoopback(PortBehindLastColon(target));
            if (!origin) return;
            detail::WriteAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
            Pump(client, origin, head.substr(head.find("\r\n\r\n") + 4));
            return;
        }
        // http://host:port/path -> /path
        const size_t hostStart = target.find("://") + 3;
        const size_t pathStart = target.find('/', hostStart);
        const std::string hostPort = target.substr(hostStart, pathStart - hostStart);
        const detail::Socket origin = detail::ConnectToLoopback(PortBehindLastColon(hostPort));
        if (!origin) return;
        const std::string originLine =
            method + " " + target.substr(pathStart) + requestLine.substr(space2);
        Pump(client, origin, originLine + head.substr(requestLine.size()));
    }

    // Sends what the client already wrote on to the origin, then copies bytes both ways until
    // one side ends.
    void Pump(const detail::Socket& client, const detail::Socket& origin,
              const std::string& pendingForOrigin) {
        detail::WriteAll(origin, pendingForOrigin);
        const std::vector<int> fds{client.Fd(), origin.Fd()};
        std::vector<bool> ready;
        while (detail::WaitReadable(fds, ready, stop_)) {
            for (int i = 0; i < 2; ++i) {
                if (!ready[i]) continue;
                char buffer[16384];
                const ssize_t n = ::recv(fds[i], buffer, sizeof buffer, 0);
                if (n <= 0) return;
                detail::WriteAll(i == 0 ? origin : client,
                                 std::string_view(buffer, static_cast<size_t>(n)));
            }
        }
    }

    detail::Socket listener_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requestLines_;
    std::thread thread_;
};

}  // namespace qm::test
