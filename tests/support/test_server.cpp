// The test servers of test_server.h: sockets, the certificate, and the three servers.
#include "support/test_server.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <stdexcept>

#include "support/socket_calls.h"

namespace qm::test {

std::string LocalUrl(std::string_view scheme, int port, std::string_view path) {
    const char* host = scheme == "https" ? "localhost" : "127.0.0.1";
    return std::string(scheme) + "://" + host + ":" + std::to_string(port) + std::string(path);
}

TempDir::TempDir() {
    // A random name, made only if nothing stands there yet.
    std::random_device seed;
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            parent / ("qm-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::error_code error;
        // True only when this call made the directory. An existing name and a failed call both
        // give false and lead to another random name, so the destructor never removes a directory
        // that something else had made.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory in " + parent.string());
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Makes a P-256 key and a certificate signed with that same key, so the one certificate file
// serves both as the server's certificate and as the authority a client is told to trust. Both are
// written as PEM into `dir`, which must exist; any failure it checks throws.
TlsFiles MakeSelfSignedCertificate(const std::filesystem::path& dir) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    if (!key || !cert) throw std::runtime_error("OpenSSL could not make a key or certificate");
    X509* x = cert.get();
    // The field counts from zero: 2 means X.509 version 3, the first that carries extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), static_cast<long>(std::time(nullptr)));
    // Offsets in seconds from now: valid from an hour ago, which tolerates a clock that is
    // slightly behind, until a day ahead.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, key.get());
    // This points into the certificate, so the entry added next changes the subject in place. The
    // issuer is copied from it afterwards, hence the order.
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is its own issuer and subject here. The "hash" extension below is computed
    // from the subject's public key, so the key has to be set before this loop runs.
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    const std::pair<int, const char*> extensions[] = {
        {NID_basic_constraints, "critical,CA:TRUE"},
        {NID_key_usage, "critical,digitalSignature,keyCertSign"},
        {NID_subject_key_identifier, "hash"},
        {NID_subject_alt_name, "DNS:localhost"},
    };
    for (const auto& [nid, value] : extensions) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        if (ext == nullptr) throw std::runtime_error("OpenSSL rejected a certificate extension");
        // The certificate takes a copy, so the extension is still owned here and freed on the next
        // line.
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers every field and extension set above.
    if (X509_sign(x, key.get(), EVP_sha256()) == 0) throw std::runtime_error("X509_sign failed");

    TlsFiles files{(dir / "cert.pem").string(), (dir / "key.pem").string()};
    // The file closes when the lambda returns, so its contents are flushed before the caller gets
    // the paths. `write` returns 0 on failure, as the PEM functions do.
    auto writePem = [](const std::string& path, auto write) {
        std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "w"),
                                                           &std::fclose);
        if (!file || write(file.get()) == 0) throw std::runtime_error("cannot write " + path);
    };
    writePem(files.certFile, [&](FILE* f) { return PEM_write_X509(f, x); });
    // No cipher and no passphrase: the key is stored unencrypted, so a server can load it without
    // asking for a password.
    writePem(files.keyFile, [&](FILE* f) {
        return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return files;
}

LocalHttpServer::LocalHttpServer()
    : server_(std::make_unique<httplib::Server>()), scheme_("http") {}

LocalHttpServer::LocalHttpServer(const TlsFiles& tls)
    : server_(std::make_unique<httplib::SSLServer>(tls.certFile.c_str(), tls.keyFile.c_str())),
      scheme_("https") {}

LocalHttpServer::~LocalHttpServer() {
    // The thread exists only once Start has bound a port. A server that was never started, or
    // whose bind threw, has nothing to stop or join.
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

void LocalHttpServer::Start() {
    // A kept connection holds a server thread, and stop() waits for it, until the client goes
    // or this much idle time has passed (clients keep their connections between requests).
    server_->set_keep_alive_timeout(1);
    // Binding happens on the calling thread, so the port is known, and a failure can be thrown to
    // the caller, before the thread that serves begins.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a port on 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only ends a server that already runs.
    while (!server_->is_running()) std::this_thread::yield();
}

namespace detail {

Socket::~Socket() {
    // A negative handle means the object holds no socket.
    if (fd_ >= 0) CloseSocket(static_cast<NativeSocket>(fd_));
}

namespace {

NativeSocket Native(const Socket& s) { return static_cast<NativeSocket>(s.Fd()); }

// A socket of this file's own: -1 for none whatever the system's "invalid" value is.
Socket Adopt(NativeSocket s) {
    const SocketHandle handle = static_cast<SocketHandle>(s);
    return Socket(handle < 0 ? -1 : handle);
}

// Takes the port in host byte order and stores it in network order. Port 0 asks the system to
// choose a free one when binding.
sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Reads up to and including the blank line that ends a request head; bytes behind it stay in
// `head` too. Returns the length of the head, or 0 when none arrived.
size_t ReadHead(const Socket& s, std::string& head, const std::atomic<bool>& stop) {
    size_t end;
    // The whole buffer is searched again after each read, so a blank line split between two reads
    // is still found.
    while ((end = head.find("\r\n\r\n")) == head.npos) {
        if (!ReadSome(s, head, stop)) return 0;
    }
    return end + 4;
}

// Works on a lower-cased copy, since header names ignore case. The leading line break in the
// search keeps a longer name that merely ends in "content-length" from matching; 17 is the length
// of the searched text, and strtoul skips the space behind it. Without the header the length is 0.
size_t ContentLength(std::string_view head) {
    std::string lower(head);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find("\r\ncontent-length:");
    return at == lower.npos ? 0 : std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

// Takes one whole request (head and Content-Length body) off the front of `pending`, reading
// more as needed; empty when the connection ended first.
std::string TakeRequest(const Socket& s, std::string& pending, const std::atomic<bool>& stop) {
    const size_t headLength = ReadHead(s, pending, stop);
    if (headLength == 0) return {};
    // Only the head is searched, so body text cannot pass for a header. A 40-byte head with
    // Content-Length 5 makes a total of 45; if 60 bytes are pending, the last 15 stay for the next
    // call.
    const size_t total =
        headLength + ContentLength(std::string_view(pending).substr(0, headLength));
    while (pending.size() < total) {
        if (!ReadSome(s, pending, stop)) return {};
    }
    std::string request = pending.substr(0, total);
    pending.erase(0, total);
    return request;
}

}  // namespace

Socket ListenOnLoopback(int& port) {
    Socket s = Adopt(OpenStreamSocket());
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    // The first failing step ends the chain, and the socket closes as the exception leaves.
    // getsockname comes after bind because only then has the system replaced port 0 with a real
    // one.
    if (!s || ::bind(Native(s), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(Native(s), 64) != 0 ||
        ::getsockname(Native(s), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return s;
}

Socket ConnectToLoopback(int port) {
    Socket s = Adopt(OpenStreamSocket());
    const sockaddr_in address = LoopbackAddress(port);
    if (s &&
        ::connect(Native(s), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // The socket that failed to connect is closed on return; the caller tests the empty one it
        // gets instead.
        return Socket();
    }
    return s;
}

// Waits in slices of 20 ms, so a stop flag set by another thread is noticed soon. True means
// `ready` has been filled, one entry for each of `fds` in the same order; false means the flag was
// set or polling failed, and `ready` is untouched.
bool WaitReadable(const std::vector<SocketHandle>& fds, std::vector<bool>& ready,
                  const std::atomic<bool>& stop) {
    std::vector<pollfd> polled;
    for (const SocketHandle fd : fds) {
        polled.push_back({.fd = static_cast<NativeSocket>(fd), .events = POLLIN, .revents = 0});
    }
    while (!stop) {
        const int n = PollSockets(polled.data(), polled.size(), 20);
        if (n < 0 && !PollWasInterrupted()) return false;
        if (n <= 0) continue;
        ready.assign(fds.size(), false);
        // Any reported event counts, including a hang-up or an error, so that the read that
        // follows discovers the end of the connection.
        for (size_t i = 0; i < polled.size(); ++i) ready[i] = polled[i].revents != 0;
        return true;
    }
    return false;
}

bool WaitReadable(SocketHandle fd, const std::atomic<bool>& stop) {
    std::vector<bool> ready;
    return WaitReadable(std::vector<SocketHandle>{fd}, ready, stop);
}

Socket Accept(const Socket& listener, const std::atomic<bool>& stop) {
    // An empty socket comes back both on stop and when accepting fails, so the serving loops check
    // the flag again before going on.
    if (!WaitReadable(listener.Fd(), stop)) return Socket();
    return Adopt(AcceptSocket(Native(listener)));
}

bool ReadSome(const Socket& s, std::string& into, const std::atomic<bool>& stop) {
    // A socket said to be readable may have nothing to give (under wine a blocking read after
    // such a report was seen to wait for good): the read never waits, so the stop flag is seen.
    while (WaitReadable(s.Fd(), stop)) {
        char buffer[16384];
        const long n = ReceiveArrived(Native(s), buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            return true;
        }
        // Zero means the peer has ended its side. It is tested first because the error code that
        // NothingHadArrived reads is meaningful only after a failed call.
        if (n == 0 || !NothingHadArrived()) return false;
        // Keeps the loop from spinning while the socket is reported readable but gives nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool WriteAll(const Socket& s, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, so the rest is offered again. A closed connection
        // gives an error here rather than a signal, and the caller gets false.
        const auto n = ::send(Native(s), bytes.data(), bytes.size(), kSendFlags);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

int PeerPort(const Socket& s) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getpeername(Native(s), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

}  // namespace detail

// Returns what stands between the first two spaces: "GET /a?b HTTP/1.1" gives "/a?b". Text without
// a space comes back whole, because npos + 1 wraps to 0.
std::string RequestTarget(std::string_view request) {
    const size_t start = request.find(' ') + 1;
    return std::string(request.substr(start, request.find(' ', start) - start));
}

// The name must match in case and be followed by a colon and one space. The first match wins, and
// a missing header gives an empty string.
std::string RequestHeaderValue(std::string_view request, std::string_view name) {
    const std::string prefix = "\r\n" + std::string(name) + ": ";
    const size_t at = request.find(prefix);
    if (at == request.npos) return {};
    const size_t start = at + prefix.size();
    return std::string(request.substr(start, request.find("\r\n", start) - start));
}

// The lines come without line ends. Content-Length is added here from the body as passed, so a
// compressed body has to be compressed already.
std::string OkResponse(std::string_view body, const std::vector<std::string>& lines) {
    std::string response = "HTTP/1.1 200 OK\r\n";
    for (const std::string& line : lines) response += line + "\r\n";
    return response + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body);
}

RawHttpServer::RawHttpServer(Responder responder) : responder_(std::move(responder)) {
    // The listener is open before the thread starts, so clients can connect as soon as the
    // constructor returns; their connections queue until the thread accepts them.
    listener_ = detail::ListenOnLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer() {
    // Joining the accepting thread first means `serving_` can no longer grow. The wait then covers
    // the detached connection threads, which still use this object's members.
    stop_ = true;
    thread_.join();
    std::unique_lock lock(mutex_);
    allServed_.wait(lock, [this] { return serving_ == 0; });
}

std::vector<std::string> RawHttpServer::Requests() const {
    std::vector<std::string> requests;
    // RequestsWithPorts returns a copy, so moving the bytes out leaves the recorded requests
    // intact.
    for (RawRequest& request : RequestsWithPorts()) requests.push_back(std::move(request.bytes));
    return requests;
}

std::vector<RawRequest> RawHttpServer::RequestsWithPorts() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RawHttpServer::Serve() {
    while (!stop_) {
        detail::Socket client = detail::Accept(listener_, stop_);
        if (!client) continue;
        ++connections_;
        {
            std::lock_guard lock(mutex_);
            // Counted before the thread exists; if the thread counted itself, the destructor could
            // see zero while a connection was just starting.
            ++serving_;
        }
        std::thread([this, c = std::move(client)]() mutable {
            ServeConnection(std::move(c));  // closes the connection
            std::lock_guard lock(mutex_);
            // Notified with the lock held, so the destructor cannot finish and destroy the
            // condition variable while this call is still using it.
            if (--serving_ == 0) allServed_.notify_all();
        }).detach();
    }
}

// Answers the requests of one connection in turn, until an answer does not keep it open, the
// client goes or the server stops. Bytes that arrive beyond one request stay in `pending` for the
// next round.
void RawHttpServer::ServeConnection(detail::Socket client) {
    const int clientPort = detail::PeerPort(client);
    std::string pending;
    std::string owedLate;  // the previous answer's late bytes, held for this request
    for (;;) {
        std::string request = detail::TakeRequest(client, pending, stop_);
        if (request.empty()) return;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the answer is made, so a test that has received an answer will find
            // its request here. The port shows which requests came over the same connection.
            requests_.push_back({request, clientPort});
        }
        // Runs on the connection's own thread without the lock, so the responder can be called by
        // several connections at once.
        const RawAnswer answer = responder_(request);
        // The exchange empties `owedLate`, so held bytes go out once, in front of the new answer:
        // a held "X" and an answer "B" are written together as "XB".
        bool open = detail::WriteAll(client, std::exchange(owedLate, {}) + answer.bytes);
        // Held bytes are sent only if another request is read, which needs `keepOpen` as well;
        // otherwise they are dropped with the connection.
        if (answer.lateWithNextRequest) {
            owedLate = answer.late;
        } else if (open && !answer.late.empty()) {
            std::this_thread::sleep_for(answer.lateAfter);
            open = detail::WriteAll(client, answer.late);
        }
        // Ends only when a write fails or the server stops, so the endings below follow a
        // repeating answer only at shutdown.
        while (open && !answer.thenRepeat.empty() && !stop_) {
            std::this_thread::sleep_for(answer.repeatEvery);
            open = detail::WriteAll(client, answer.thenRepeat);
        }
        // A connection that no longer takes bytes is over, whatever the answer asked for.
        if (!open) return;
        // Takes precedence over `thenReset` and `thenHold`, which apply only to the last answer of
        // a connection.
        if (answer.keepOpen) continue;
        if (answer.thenReset) {
            // The client reads what was sent first; then a zero linger time makes the close
            // send a reset.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const linger now{.l_onoff = 1, .l_linger = 0};
            ::setsockopt(detail::Native(client), SOL_SOCKET, SO_LINGER,
                         reinterpret_cast<const char*>(&now), sizeof now);
            // Returns before the shutdown below, which would announce an orderly end; the socket
            // closes as `client` is destroyed, and that close sends the reset.
            return;
        }
        // Keeps the connection open and silent, discarding what the client sends, until the client
        // ends it or the server stops.
        if (answer.thenHold) {
            std::string ignored;
            while (detail::ReadSome(client, ignored, stop_)) {
            }
        }
        ::shutdown(detail::Native(client), detail::kShutDownSending);
        return;
    }
}

namespace {

// Only the port is used, because the proxy connects to loopback whatever host was named:
// "localhost:8443" gives 8443.
int PortBehindLastColon(std::string_view hostPort) {
    return std::atoi(std::string(hostPort.substr(hostPort.rfind(':') + 1)).c_str());
}

}  // namespace

ForwardingProxy::ForwardingProxy() {
    listener_ = detail::ListenOnLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
}

ForwardingProxy::~ForwardingProxy() {
    stop_ = true;
    // Connections are carried on this same thread, so joining it is enough; no other thread uses
    // the object's members.
    thread_.join();
}

std::vector<std::string> ForwardingProxy::RequestLines() const {
    std::lock_guard lock(mutex_);
    return requestLines_;
}

void ForwardingProxy::Serve() {
    while (!stop_) {
        const detail::Socket client = detail::Accept(listener_, stop_);
        // One connection is carried to its end before the next is accepted; others wait in the
        // listener's queue meanwhile.
        if (client) Carry(client);
    }
}

void ForwardingProxy::Carry(const detail::Socket& client) {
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
    // A tunnel: the proxy answers for itself and from then on copies bytes without interpreting
    // them, as TLS requires.
    if (method == "CONNECT") {
        const detail::Socket origin = detail::ConnectToLoopback(PortBehindLastColon(target));
        if (!origin) return;
        detail::WriteAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
        // The client may have sent tunnel bytes right behind its head. They were read along with
        // it, so they are passed on first.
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
    // The rest of the buffer starts at the line break behind the request line, so headers and any
    // body bytes already read pass unchanged. Only this first request line is rewritten and
    // recorded.
    Pump(client, origin, originLine + head.substr(requestLine.size()));
}

// Sends what the client already wrote on to the origin, then copies bytes both ways until one
// side ends.
void ForwardingProxy::Pump(const detail::Socket& client, const detail::Socket& origin,
                           const std::string& pendingForOrigin) {
    detail::WriteAll(origin, pendingForOrigin);
    const std::vector<detail::SocketHandle> fds{client.Fd(), origin.Fd()};
    std::vector<bool> ready;
    while (detail::WaitReadable(fds, ready, stop_)) {
        // Index 0 is the client and 1 the origin, in the order of `fds`; both are served in a
        // round when both are ready.
        for (int i = 0; i < 2; ++i) {
            if (!ready[i]) continue;
            std::string bytes;
            // The end of either side ends the exchange. The callers own the sockets and close both
            // as they return, which tells the other side.
            if (!detail::ReadSome(i == 0 ? client : origin, bytes, stop_)) return;
            detail::WriteAll(i == 0 ? origin : client, bytes);
        }
    }
}

}  // namespace qm::test
