/*
 * Starts and stops the agent with a process-wide flag, so repeated calls to either one do nothing
 * and return 0. Starting installs a new factory only when none is set, and stopping leaves the
 * installed factory in place.
 */
#include "ostra/OstraFunctionalityAgent.h"

#include "ostra/Logger.h"
#include "ostra/OstraMsgFactory.h"

namespace Ostra {

namespace {
bool g_agentRunning = false;
}

int initOstraFunctionalityAgent() {
    if (g_agentRunning) return 0;
    if (!OstraMessage::factory()) OstraMessage::setFactory(OstraMsgFactorySP(new OstraMsgFactory()));
    g_agentRunning = true;
    Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__).put(5, "functionality agent started");
    return 0;
}

int finiOstraFunctionalityAgent() {
    if (!g_agentRunning) return 0;
    g_agentRunning = false;
    Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__).put(5, "functionality agent stopped");
    return 0;
}

}  // namespace Ostra
