#pragma once

#include <boost/intrusive_ptr.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>
#include <signal.h>

namespace Ostra {

// The service's event loop: epoll over a signalfd. SIGTERM, SIGINT and SIGQUIT stop it; SIGHUP,
// SIGUSR1, SIGUSR2 and SIGALRM are logged (level 2) and otherwise ignored. All of them are blocked
// from the loop's construction on and taken from the signalfd, so a stop signal that arrives
// before loop() runs is not lost: loop() then returns at once.
class OstraEventLoopPrototype
    : public boost::intrusive_ref_counter<OstraEventLoopPrototype, boost::thread_unsafe_counter> {
  public:
    OstraEventLoopPrototype();
    ~OstraEventLoopPrototype();
    OstraEventLoopPrototype(OstraEventLoopPrototype const&) = delete;
    OstraEventLoopPrototype& operator=(OstraEventLoopPrototype const&) = delete;

    // False when the loop's descriptors could not be made (the reason is logged at level 1).
    bool ready() const { return m_epoll >= 0 && m_signals >= 0; }

    // Runs until a stop signal arrives, then removes the process id file and returns the
    // signal's number; -1 when the loop cannot run (the reason is logged at level 1).
    int loop();

  private:
    int m_epoll = -1;
    int m_signals = -1;
    sigset_t m_previousMask;
};

using OstraEventLoopSP = boost::intrusive_ptr<OstraEventLoopPrototype>;

}  // namespace Ostra
