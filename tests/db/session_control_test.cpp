// ASSession's control connection, against a multiplexer stand-in on loopback.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basert/AException.h"
#include "sqlrel/session/ASSession.h"
#include "support/TestDb.h"

namespace {

using testing::HasSubstr;

// Listens on 127.0.0.1 (a free port) and treats every connection it accepts the same way:
// sends one byte and keeps it open, closes it at once, or keeps it open and stays silent.
class LoopbackMuxer {
  public:
    enum class Mode { SendByte, CloseAtOnce, Silent };

    // Binds with sin_port left at zero by a{}, so the kernel picks a free port, and getsockname
    // reads it back into port_. The accept thread starts last, once listener_ and port_ are set.
    // If socket, bind or listen fails, the constructor throws with the errno text.
    explicit LoopbackMuxer(Mode mode) : mode_(mode) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The || chain stops at the first failure, so bind is never tried on a negative
        // descriptor; the backlog of 8 is more than any test here opens.
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 8) != 0)
            throw std::runtime_error(std::string("muxer: ") + std::strerror(errno));
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        // sin_port is in network byte order; ntohs gives the plain number used in the DSN and in
        // the expected error texts.
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }

    // Joins the thread before closing the peers, so run() can no longer push into peers_ while
    // this loop walks it.
    ~LoopbackMuxer() {
        stopListening();
        for (int fd : peers_) ::close(fd);
    }

    int port() const { return port_; }

    // Stops accepting and closes the listening socket: later connections are refused. The
    // accepted connections stay as they are.
    void stopListening() {
        // Safe to call twice: after the first join the thread is no longer joinable, so the
        // listener is closed once. The destructor relies on this when a test has already stopped
        // listening.
        if (!thread_.joinable()) return;
        // run() checks stop_ once per poll round, so the join waits at most about one 20 ms
        // timeout.
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    // Counts every accepted connection, including the ones CloseAtOnce closes straight away.
    int accepted() const { return accepted_; }

    // Accepted connections (kept open by the muxer) whose client has not closed its end.
    int openPeers() {
        // run() appends to peers_ from its own thread, so the list is read under the same mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        int open = 0;
        for (int fd : peers_) {
            char c;
            // MSG_PEEK leaves any data unread and MSG_DONTWAIT keeps the call from blocking. recv
            // returns 0 only when the client shut its end down. A -1 with EAGAIN (nothing to read)
            // or a positive count means the connection is still up.
            ssize_t r = ::recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
            if (r != 0) ++open;  // 0: the client closed the connection
        }
        return open;
    }

  private:
    // Polls with a 20 ms timeout instead of blocking in accept, so a stop request is seen
    // promptly. Poll timeouts, poll errors and failed accepts all just start the loop again.
    void run() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++accepted_;
            if (mode_ == Mode::CloseAtOnce) {
                ::close(fd);
                continue;
            }
            // The send result is discarded. MSG_NOSIGNAL stops a client that has already gone from
            // raising SIGPIPE in the test process.
            if (mode_ == Mode::SendByte) {
                const char ready = 'R';
                (void)!::send(fd, &ready, 1, MSG_NOSIGNAL);
            }
            // In both SendByte and Silent modes the descriptor stays open in peers_ until the
            // destructor closes it.
            std::lock_guard<std::mutex> lock(mutex_);
            peers_.push_back(fd);
        }
    }

    Mode mode_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    std::vector<int> peers_;
    std::thread thread_;
};

// The control port is appended as a last "/"-separated part: port 40000 adds "/40000" to the test
// DSN.
std::string dsnWithControlPort(int port) {
    return testdb::testDsn() + "/" + std::to_string(port);
}

std::string controlFailure(int port) {
    return "Failed to create a control connection to 127.0.0.1:" + std::to_string(port) + "\n";
}

// accepted() counts connections made, and openPeers() counts those the session still holds. After
// Connect, accepted goes to 2 while openPeers stays at 1, so the first control connection must
// have been closed.
TEST(SessionControl, MultiplexerThatSendsOneByteLetsTheSessionConnect) {
    LoopbackMuxer muxer(LoopbackMuxer::Mode::SendByte);
    auto s = std::make_unique<ASSession>(Str(dsnWithControlPort(muxer.port())), 0, false);
    EXPECT_EQ(testdb::sessionScalar(*s, "SELECT 1"), "1");
    EXPECT_EQ(muxer.accepted(), 1);
    EXPECT_EQ(muxer.openPeers(), 1);

    // Connecting again replaces the control connection.
    s->Connect(false);
    EXPECT_EQ(muxer.accepted(), 2);
    EXPECT_EQ(muxer.openPeers(), 1);

    // The destructor closes it.
    s.reset();
    EXPECT_EQ(muxer.openPeers(), 0);
}

struct TimeoutCase {
    LoopbackMuxer::Mode mode;
    // Lower bound on how long the failed construction must take. A silent peer is expected to be
    // waited out for about a second (990 leaves slack), while a peer that closes may fail the
    // session at once.
    int minimumMs;
};

// Gives gtest a readable name for each parameter in failure output.
std::ostream& operator<<(std::ostream& os, const TimeoutCase& c) {
    return os << (c.mode == LoopbackMuxer::Mode::Silent ? "silent" : "closes at once");
}

class SessionControlTimeout : public testing::TestWithParam<TimeoutCase> {};

// A peer that never sends and one that closes before sending must both give the same "Muxer
// timeout." text, and each attempt must end within 3 s.
TEST_P(SessionControlTimeout, MultiplexerThatSendsNothingGivesMuxerTimeout) {
    LoopbackMuxer muxer(GetParam().mode);
    const std::string expected = controlFailure(muxer.port()) + "Muxer timeout.\n";
    for (int level : {0, 2}) {
        SCOPED_TRACE(level);
        // Starts as a sentinel, so a constructor that does not throw shows up as a text mismatch.
        std::string text = "(nothing thrown)";
        testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        try {
            ASSession s(Str(dsnWithControlPort(muxer.port())), level, false);
        } catch (const AException& e) {
            text = e.what();
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(text, expected);
        EXPECT_GE(elapsed, std::chrono::milliseconds(GetParam().minimumMs));
        EXPECT_LT(elapsed, std::chrono::milliseconds(3000));
        // The detail is written from level 2 on (after the parameter listing).
        if (level == 0)
            EXPECT_EQ(err, "");
        else
            EXPECT_THAT(err, testing::EndsWith(expected));
    }
}

// Silent needs roughly a second's wait; CloseAtOnce sets no minimum.
INSTANTIATE_TEST_SUITE_P(Peers, SessionControlTimeout,
                         testing::Values(TimeoutCase{LoopbackMuxer::Mode::Silent, 990},
                                         TimeoutCase{LoopbackMuxer::Mode::CloseAtOnce, 0}));

TEST(SessionControl, NothingListeningThrowsTheSocketErrorAtEveryLevel) {
    int port;
    {
        // The muxer is destroyed at the end of this block, so its port is closed and a later
        // connect is refused.
        LoopbackMuxer gone(LoopbackMuxer::Mode::SendByte);
        port = gone.port();
    }
    const std::string expected = controlFailure(port) + "connect: " + std::strerror(ECONNREFUSED) + "\n";
    std::string text = "(nothing thrown)";
    testing::internal::CaptureStderr();
    try {
        ASSession s(Str(dsnWithControlPort(port)), 0, false);
    } catch (const AException& e) {
        text = e.what();
    }
    // Unlike the muxer timeout, a refused connect is written to stderr even at level 0.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    EXPECT_EQ(text, expected);
}

// A lost connection whose reconnection fails leaves the session unconnected: the failure
// reaches the caller with code 102, and Rollback tries the connection again.
TEST(SessionControl, FailedReconnectionPropagatesAndRollbackTriesAgain) {
    // The session connects with this muxer's port, so its control connection is already accepted
    // before listening stops.
    LoopbackMuxer muxer(LoopbackMuxer::Mode::SendByte);
    auto params = testdb::testParameters();
    params["ControlPort"] = std::to_string(muxer.port());
    params["AutoCommit"] = "on";
    ASSession s(params, 1, false);
    const unsigned long id = testdb::sessionConnectionId(s);
    // Stopping the listener keeps the session's current control connection but refuses new ones.
    // Killing the database connection then forces a reconnection, whose control connect fails.
    muxer.stopListening();
    testdb::killConnection(id);

    std::string text = "(nothing thrown)";
    int code = -1;
    Str sql("SELECT 1");
    testing::internal::CaptureStderr();
    try {
        s.Execute(sql);
    } catch (const AException& e) {
        text = e.what();
        code = e.code();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string expected =
        controlFailure(muxer.port()) + "connect: " + std::strerror(ECONNREFUSED) + "\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(code, 102);
    // "Reconnecting." is written before the failed control connect, whose text ends the output.
    EXPECT_THAT(err, HasSubstr("Reconnecting.\n"));
    EXPECT_THAT(err, testing::EndsWith(expected));

    testing::internal::CaptureStderr();
    try {
        // The test expects Rollback to attempt the connection again, throwing the same text with
        // code 102 and writing only that text to stderr.
        s.Rollback();
        ADD_FAILURE() << "Rollback did not throw";
    } catch (const AException& e) {
        EXPECT_EQ(e.code(), 102);
        EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

}  // namespace
