#ifndef SQLREL_TESTS_SUPPORT_SLEEPKILLER_H
#define SQLREL_TESTS_SUPPORT_SLEEPKILLER_H

#include <atomic>
#include <thread>

#include "support/TestDb.h"

namespace testdb {

// Interrupts a connection of a test server from a connection of its own, once, as soon as the
// server shows it waiting in SLEEP() (a statement that has started to run, and to send its
// result when it sends one): KILL CONNECTION ends the connection, KILL QUERY only its
// statement. The statement is found by its state, which a statement inside a stored function
// shows as well, where the outer statement's text is no longer listed.
class SleepKiller {
  public:
    enum class Kill { Connection, Query };

    SleepKiller(unsigned long id, Kill kill, Server server = Server::Main);
    ~SleepKiller();
    SleepKiller(const SleepKiller&) = delete;
    SleepKiller& operator=(const SleepKiller&) = delete;

    // Stops watching (a kill under way is finished first); true when it killed.
    bool stop();

  private:
    void run();

    unsigned long id_;
    Kill kill_;
    Server server_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> killed_{false};
    std::thread thread_;
};

}  // namespace testdb

#endif
