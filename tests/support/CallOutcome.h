#ifndef SQLREL_TESTS_SUPPORT_CALLOUTCOME_H
#define SQLREL_TESTS_SUPPORT_CALLOUTCOME_H

// What a call of the library did, so that a test can check a failure and what followed it
// without stopping at the exception.

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "basert/AException.h"
#include "basert/Str.h"
#include "sqlrel/session/ASSession.h"

namespace testdb {

// A call that returned (count: what it returned) or threw an AException (code and text).
struct Outcome {
    bool thrown = false;
    int code = -1;
    std::string text;
    std::int64_t count = -1;
};

// Runs call, which returns a count (or nothing), and records how it ended.
template <class Call>
Outcome outcomeOf(Call&& call) {
    Outcome o;
    try {
        if constexpr (std::is_void_v<decltype(call())>) {
            std::forward<Call>(call)();
            o.count = 0;
        } else {
            o.count = static_cast<std::int64_t>(std::forward<Call>(call)());
        }
    } catch (const AException& e) {
        o.thrown = true;
        o.code = e.code();
        o.text = e.what();
    }
    return o;
}

// The outcome of the session's Execute of sql.
inline Outcome execute(ASSession& session, const std::string& sql) {
    Str text(sql);
    return outcomeOf([&] { return session.Execute(text); });
}

}  // namespace testdb

#endif
