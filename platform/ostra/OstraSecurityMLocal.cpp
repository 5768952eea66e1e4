/*
 * Tracks whether the local security data is set up, using one flag shared by initialize and
 * finalize; a repeated call of either returns 0 without logging, so only actual changes are
 * logged.
 */
#include "ostra/OstraSecurityMLocal.h"

#include "ostra/Logger.h"

namespace Ostra {
namespace OstraSecurityMLocal {

namespace {
bool g_initialized = false;
}

int DataFactory::initialize() {
    if (g_initialized) return 0;
    g_initialized = true;
    Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__).put(5, "local security data set up");
    return 0;
}

int DataFactory::finalize() {
    // A finalize before any initialize, or a second finalize, does nothing and still returns 0.
    if (!g_initialized) return 0;
    g_initialized = false;
    Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__).put(5, "local security data torn down");
    return 0;
}

}  // namespace OstraSecurityMLocal
}  // namespace Ostra
