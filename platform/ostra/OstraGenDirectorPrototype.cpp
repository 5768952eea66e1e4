/*
 * Takes initialize's result and delay from a single static settings object that every director
 * shares, so a change through settings() applies to all directors.
 */
#include "ostra/OstraGenDirectorPrototype.h"

#include "ostra/Logger.h"

#include <cerrno>
#include <ctime>
#include <utility>

namespace Ostra {

OstraGenDirectorPrototype::OstraGenDirectorPrototype(std::string name, OstraEventLoopSP eventLoop)
    : m_name(std::move(name)), m_eventLoop(std::move(eventLoop)) {}

int OstraGenDirectorPrototype::initialize(int flags) {
    if (flags != 0) {
        Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
            .put(1, "director \"%s\": unknown initialisation flags %d", m_name.c_str(), flags);
        return -1;
    }
    OstraGenDirectorSettings const& config = settings();
    if (config.initDelayMs > 0) {
        // Milliseconds are split into seconds and nanoseconds: 2500 becomes {2, 500000000}.
        timespec pause{config.initDelayMs / 1000, static_cast<long>(config.initDelayMs % 1000) * 1000000L};
        // An interrupted pause goes on with the time that is left.
        while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
        .put(3, "director \"%s\" initialised: %d", m_name.c_str(), config.initResult);
    return config.initResult;
}

OstraGenDirectorSettings& OstraGenDirectorPrototype::settings() {
    static OstraGenDirectorSettings current;
    return current;
}

}  // namespace Ostra
