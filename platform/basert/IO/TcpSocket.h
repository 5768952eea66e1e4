#ifndef BASERT_IO_TCPSOCKET_H
#define BASERT_IO_TCPSOCKET_H

#include <exception>
#include <string>

namespace IO {

// Failure of a socket operation, with the system's error text.
class Exception : public std::exception {
public:
    // An exception carrying text.
    explicit Exception(std::string text) : text_(std::move(text)) {}
    // The text.
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// A connected TCP stream socket; closed by the destructor.
class TcpSocket {
public:
    // Connects to host (a name or address; empty means the local host) and port.
    TcpSocket(const char* host, int port);
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Reads up to n bytes; returns the count read (0 when the peer closed or sent nothing
    // yet). Repeats reads interrupted by a signal.
    int read(void* buf, int n);
    // Writes all n bytes; returns n.
    int write(const void* buf, int n);
    // The connected socket's file descriptor, for waiting on it (see Select).
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace IO

#endif
