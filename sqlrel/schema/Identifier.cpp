#include "sqlrel/schema/Identifier.h"

#include <cstring>

namespace Identifier {

const Str kMark("`");

void AppendQuoted(Str& out, const char* name, std::size_t length, const Str& prefix, const Str& suffix) {
    const char* mark = suffix.str();
    const std::size_t markLength = std::strlen(mark);
    out.append(prefix.str(), std::strlen(prefix.str()));
    if (markLength == 0) {
        out.append(name, length);
    } else {
        // Runs of the name between suffix marks, each mark written twice.
        const char* end = name + length;
        const char* run = name;
        for (const char* p = name; p + markLength <= end;) {
            if (std::memcmp(p, mark, markLength) != 0) {
                ++p;
                continue;
            }
            p += markLength;
            out.append(run, static_cast<std::size_t>(p - run));
            out.append(mark, markLength);
            run = p;
        }
        out.append(run, static_cast<std::size_t>(end - run));
    }
    out.append(mark, markLength);
}

void AppendQuoted(Str& out, const Str& name, const Str& prefix, const Str& suffix) {
    const char* text = name.str();
    AppendQuoted(out, text, std::strlen(text), prefix, suffix);
}

Str Quoted(const Str& name) {
    Str out;
    AppendQuoted(out, name, kMark, kMark);
    return out;
}

void AppendTable(Str& out, const Str& name, const Str& prefix, const Str& suffix, const char* tail) {
    const char* part = name.str();
    for (;;) {
        const char* dot = std::strchr(part, '.');
        if (!dot) break;
        AppendQuoted(out, part, static_cast<std::size_t>(dot - part), prefix, suffix);
        out.append(".", 1);
        part = dot + 1;
    }
    if (!*tail) {
        AppendQuoted(out, part, std::strlen(part), prefix, suffix);
        return;
    }
    Str last(part);
    last << tail;
    AppendQuoted(out, last, prefix, suffix);
}

}  // namespace Identifier
