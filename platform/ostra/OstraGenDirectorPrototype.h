#pragma once

#include "ostra/OstraEventLoopPrototype.h"

#include <boost/intrusive_ptr.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>
#include <string>

namespace Ostra {

// Settings of the director, from the options "gend.init-result" and "gend.init-delay-ms".
struct OstraGenDirectorSettings {
    int initResult = 0;
    int initDelayMs = 0;
};

// A director: a named service on an event loop.
class OstraGenDirectorPrototype
    : public boost::intrusive_ref_counter<OstraGenDirectorPrototype, boost::thread_unsafe_counter> {
  public:
    OstraGenDirectorPrototype(std::string name, OstraEventLoopSP eventLoop);

    // Initialises the director; flags are reserved and must be 0. Waits the configured delay,
    // then returns the configured result (a negative result means failure; -1 also for flags
    // other than 0).
    int initialize(int flags);

    std::string const& name() const { return m_name; }
    OstraEventLoopSP const& eventLoop() const { return m_eventLoop; }

    static OstraGenDirectorSettings& settings();

  private:
    std::string m_name;
    OstraEventLoopSP m_eventLoop;
};

using OstraGenDirectorSP = boost::intrusive_ptr<OstraGenDirectorPrototype>;

}  // namespace Ostra
