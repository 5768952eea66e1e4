#ifndef SQLREL_TESTS_SUPPORT_SQLTEXT_H
#define SQLREL_TESTS_SUPPORT_SQLTEXT_H

// Small helpers for tests that compare rendered SQL text.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "basert/AException.h"
#include "basert/Str.h"

namespace sqltext {

// The characters of a Str ("" when null), for EXPECT_EQ with std::string.
inline std::string S(const Str& s) {
    return s.str();
}

// The text of the AException that f throws, or "<no exception>".
inline std::string Thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const AException& e) {
        return e.what();
    }
    return "<no exception>";
}

// The pattern with every placeholder (such as "{t}") replaced by its text (a domain's alias).
inline std::string Substitute(std::string pattern, const std::vector<std::pair<std::string, std::string>>& names) {
    for (const auto& p : names) {
        for (std::size_t at = pattern.find(p.first); at != std::string::npos;
             at = pattern.find(p.first, at + p.second.size()))
            pattern.replace(at, p.first.size(), p.second);
    }
    return pattern;
}

}  // namespace sqltext

#endif
