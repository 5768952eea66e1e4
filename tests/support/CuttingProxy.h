#ifndef SQLREL_TESTS_SUPPORT_CUTTINGPROXY_H
#define SQLREL_TESTS_SUPPORT_CUTTINGPROXY_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testdb {

// A relay in front of the test server that ends a connection at a chosen moment: it listens
// on another loopback address with the server's port (so a connection that uses the client
// library's default port, such as the session's sequence connection, can be pointed at it
// through its host alone) and passes bytes both ways, until the client sends a packet that
// contains cutAt for the first time. That packet never reaches the server: the relay closes
// both sides, as a network or server failure would. Later connections are relayed unharmed.
// With Cut::AfterSending the packet does reach the server first: the statement runs, and its
// reply is lost.
class CuttingProxy {
  public:
    enum class Cut { BeforeSending, AfterSending };

    CuttingProxy(const std::string& listenAddress, std::string cutAt, Cut when = Cut::BeforeSending);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    // The host to connect to instead of the server's.
    const std::string& host() const { return host_; }
    // Whether the connection has been cut.
    bool cut() const { return cut_; }

  private:
    void acceptLoop();
    void relay(int client);

    std::string host_;
    std::string cutAt_;
    Cut when_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> cut_{false};
    std::mutex mutex_;
    std::vector<std::thread> relays_;
    std::thread acceptor_;
};

}  // namespace testdb

#endif
