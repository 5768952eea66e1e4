#ifndef BASERT_IO_SELECT_H
#define BASERT_IO_SELECT_H

#include "basert/IO/TcpSocket.h"

namespace IO {

// Waits for a socket: Select<S>(socket, 1, ms) waits, when called, up to ms milliseconds for
// the socket to become readable (mode 1) or writable (any other mode). It returns 1 when a
// signal interrupted the wait, so that the caller repeats, and 0 otherwise (ready or timed
// out). Failures throw IO::Exception.
template <class S>
class Select {
public:
    // Prepares the wait; the socket must outlive the Select.
    Select(S& socket, int mode, int timeout_ms) : socket_(socket), mode_(mode), timeout_ms_(timeout_ms) {}
    // Waits once, as described above.
    int operator()();

private:
    S& socket_;
    int mode_;
    int timeout_ms_;
};

int waitForSocket(int fd, int mode, int timeout_ms);

template <class S>
int Select<S>::operator()() {
    return waitForSocket(socket_.fd(), mode_, timeout_ms_);
}

}  // namespace IO

#endif
