/*
 * Watches the server's process list for one connection and kills it, or its statement, once it is
 * sleeping. The constructor starts run on thread_, which polls every 10 ms through its own admin
 * Connection and issues a single kill. stop() sets stop_ and joins, and the destructor calls it,
 * so the thread never outlives the object.
 */
#include "support/SleepKiller.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>

namespace testdb {

// thread_ is declared after every field run reads, so those are initialized before the thread
// starts.
SleepKiller::SleepKiller(unsigned long id, Kill kill, Server server)
    : id_(id), kill_(kill), server_(server), thread_([this] { run(); }) {}

SleepKiller::~SleepKiller() {
    stop();
}

bool SleepKiller::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return killed_;
}

void SleepKiller::run() {
    try {
        Connection admin(server_);
        const std::string id = std::to_string(id_);
        while (!stop_) {
            // Matches only an exact count of "1"; a missing row or "0" keeps polling.
            if (admin.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id +
                             " AND STATE = 'User sleep'") == std::optional<std::string>("1")) {
                // killConnection opens a further connection and waits until the id is no longer
                // listed; KILL QUERY through admin ends the statement and leaves the connection
                // open.
                if (kill_ == Kill::Connection)
                    killConnection(id_, server_);
                else
                    admin.query("KILL QUERY " + id);
                killed_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } catch (const std::exception&) {
        // The failure is reported to the test already; an exception must not leave the thread.
    }
}

}  // namespace testdb
