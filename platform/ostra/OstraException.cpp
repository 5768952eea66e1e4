/*
 * Raises and records the framework's errors. Every throw goes through throwErrorImpl, which logs
 * the code, the text and the place it was raised at level 4, and the two conditional helpers build
 * an exception only when their check fails.
 */
#include "ostra/OstraException.h"

#include "ostra/Logger.h"

namespace Ostra {

namespace {
std::string& lastErrorMessage() {
    static std::string message;
    return message;
}
}  // namespace

void throwErrorImpl(OstraException const& error, char const* file, int line) {
    Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
        .put(4, "OstraException %d \"%s\" raised at %s:%d", error.code(), error.what(), file, line);
    throw error;
}

void throwIfFalseImpl(bool condition, int code, char const* text, char const* file, int line) {
    if (!condition) throwErrorImpl(OstraException(code, text), file, line);
}

void throwIfErrorImpl(int result, char const* text, char const* file, int line) {
    // The result is also the code: a result of 13 throws code 13, and 0 throws nothing.
    if (result != 0) throwErrorImpl(OstraException(result, text), file, line);
}

// The next setErrorMessage may invalidate this pointer.
char const* getErrorMessage() {
    return lastErrorMessage().c_str();
}

void setErrorMessage(std::string text) {
    lastErrorMessage() = std::move(text);
}

}  // namespace Ostra
