/*
 * Relays TCP connections to the test server and drops one of them at a chosen request. The
 * constructor binds a listener at the given IPv4 host with the port from dsnParts() and runs
 * acceptLoop on its own thread. Each accepted client gets a relay thread that connects to the real
 * server and copies bytes both ways. All relays share cut_, so only the first client packet
 * holding cutAt, in any relay, ends its connection. Every loop rechecks stop_ at least every
 * kPollMs; the destructor sets it and joins the threads.
 */
#include "support/CuttingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "support/TestDb.h"

namespace testdb {

namespace {

// Poll timeout in milliseconds: it bounds how long an idle loop takes to notice stop_ set by the
// destructor.
constexpr int kPollMs = 50;

sockaddr_in address(const std::string& host, unsigned int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + host);
    return a;
}

// send may take fewer bytes than asked, so this loops until all are out. MSG_NOSIGNAL turns a
// write to a closed peer into an error instead of a SIGPIPE that would end the test process.
bool sendAll(int fd, const char* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t sent = ::send(fd, bytes, n, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes += sent;
        n -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

CuttingProxy::CuttingProxy(const std::string& listenAddress, std::string cutAt, Cut when)
    : host_(listenAddress), cutAt_(std::move(cutAt)), when_(when) {
    const DsnParts server = dsnParts();
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // SO_REUSEADDR lets a later proxy bind the same address while sockets of an earlier one still
    // linger.
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = address(host_, server.port);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 8) != 0) {
        // The errno text is taken before close, which may change errno.
        const std::string reason = std::strerror(errno);
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("cannot listen on " + host_ + ": " + reason);
    }
    // The acceptor starts only once the listener is bound and listening, so it never polls an
    // unready socket.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

CuttingProxy::~CuttingProxy() {
    stop_ = true;
    // The acceptor is joined before relays_ is walked, so no relay thread is added during the
    // loop; the listener is closed only after nothing polls it.
    acceptor_.join();
    for (std::thread& t : relays_) t.join();
    ::close(listener_);
}

void CuttingProxy::acceptLoop() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        relays_.emplace_back([this, client] { relay(client); });
    }
}

void CuttingProxy::relay(int client) {
    const DsnParts server = dsnParts();
    const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = address(server.host, server.port);
    if (upstream < 0 || ::connect(upstream, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (upstream >= 0) ::close(upstream);
        ::close(client);
        return;
    }
    char buffer[65536];
    while (!stop_) {
        pollfd p[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        if (::poll(p, 2, kPollMs) <= 0) continue;
        if (p[0].revents) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            // compare_exchange_strong with expected false succeeds only once over the proxy's
            // life, so the first matching packet in any relay is cut and later ones pass through.
            // The match is looked for within the bytes of a single recv.
            bool uncut = false;
            if (std::string(buffer, static_cast<std::size_t>(n)).find(cutAt_) != std::string::npos &&
                cut_.compare_exchange_strong(uncut, true)) {
                // With AfterSending the packet is forwarded, but the loop ends without reading the
                // server's reply, so the client never gets it.
                if (when_ == Cut::AfterSending) sendAll(upstream, buffer, static_cast<std::size_t>(n));
                break;
            }
            if (!sendAll(upstream, buffer, static_cast<std::size_t>(n))) break;
        }
        if (p[1].revents) {
            // Server-to-client direction; an end or error on either socket ends the relay and
            // closes both.
            const ssize_t n = ::recv(upstream, buffer, sizeof buffer, 0);
            if (n <= 0 || !sendAll(client, buffer, static_cast<std::size_t>(n))) break;
        }
    }
    ::close(upstream);
    ::close(client);
}

}  // namespace testdb
