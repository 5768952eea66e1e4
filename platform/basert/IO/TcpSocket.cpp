/*
 * Opens and uses a POSIX TCP connection. The constructor resolves the host and keeps the first
 * address that connects. read() and write() move bytes on that descriptor, and waitForSocket()
 * lets Select block until it is readable or writable. System failures throw IO::Exception.
 */
#include "basert/IO/TcpSocket.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include "basert/IO/Select.h"

namespace IO {

namespace {
std::string systemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}
}  // namespace

TcpSocket::TcpSocket(const char* host, int port) {
    if (!host || !*host) host = "localhost";
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    // AF_UNSPEC lets both IPv4 and IPv6 results through; the port goes to getaddrinfo as a decimal
    // service string, so 80 becomes "80".
    int rc = ::getaddrinfo(host, service.c_str(), &hints, &list);
    if (rc != 0) throw Exception(std::string("cannot resolve ") + host + ": " + ::gai_strerror(rc));
    std::string error = "no address for " + std::string(host);
    for (addrinfo* a = list; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = systemError("socket");
            continue;
        }
        int c;
        do {
            c = ::connect(fd, a->ai_addr, a->ai_addrlen);
        } while (c < 0 && errno == EINTR);
        if (c == 0) {
            fd_ = fd;
            break;
        }
        error = systemError("connect");
        ::close(fd);
    }
    ::freeaddrinfo(list);
    // fd_ stays -1 unless some address connected, which also covers an empty result list; error
    // then holds the last failure seen.
    if (fd_ < 0) throw Exception(error);
}

TcpSocket::~TcpSocket() {
    if (fd_ >= 0) ::close(fd_);
}

int TcpSocket::read(void* buf, int n) {
    if (n <= 0) return 0;
    for (;;) {
        // A peer that has sent nothing yet gives 0 bytes instead of blocking the caller.
        ssize_t r = ::recv(fd_, buf, std::size_t(n), MSG_DONTWAIT);
        if (r >= 0) return int(r);
        if (errno == EINTR) continue;
        // Because of MSG_DONTWAIT, an empty receive buffer surfaces here and is reported as 0, the
        // same as a closed peer.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        throw Exception(systemError("read"));
    }
}

int TcpSocket::write(const void* buf, int n) {
    const char* p = static_cast<const char*>(buf);
    int left = n;
    while (left > 0) {
        // MSG_NOSIGNAL turns writing to a closed peer into an error thrown below instead of
        // SIGPIPE; short sends just advance p and loop.
        ssize_t w = ::send(fd_, p, std::size_t(left), MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            throw Exception(systemError("write"));
        }
        p += w;
        left -= int(w);
    }
    return n;
}

int waitForSocket(int fd, int mode, int timeout_ms) {
    pollfd p{};
    p.fd = fd;
    p.events = mode == 1 ? POLLIN : POLLOUT;
    int r = ::poll(&p, 1, timeout_ms);
    if (r < 0) {
        // An interrupted poll is reported as 1 so the caller repeats the wait; timeouts, readiness
        // and POLLERR or POLLHUP all give 0.
        if (errno == EINTR) return 1;
        throw Exception(systemError("poll"));
    }
    if (r > 0 && (p.revents & POLLNVAL)) throw Exception("poll: invalid socket");
    return 0;
}

}  // namespace IO
