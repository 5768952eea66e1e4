/*
 * Writes SQL identifiers between quote marks into either a Str or a std::string; one template
 * serves both, so each gets the same bytes. Quote writes the prefix, copies the name with each
 * suffix occurrence doubled, then writes the suffix. Table splits a dotted name and passes each
 * part through Quote. Quoted uses kMark on both sides.
 */
#include "sqlrel/schema/Identifier.h"

#include <cstring>

namespace Identifier {

const Str kMark("`");

namespace {

void Append(Str& out, const char* bytes, std::size_t n) {
    out.append(bytes, n);
}

void Append(std::string& out, const char* bytes, std::size_t n) {
    out.append(bytes, n);
}

template <class Out>
void Quote(Out& out, const char* name, std::size_t length, const Str& prefix, const Str& suffix) {
    // Only the suffix is searched for and doubled. The prefix is written once and is never looked
    // for inside the name.
    const char* mark = suffix.str();
    const std::size_t markLength = std::strlen(mark);
    Append(out, prefix.str(), std::strlen(prefix.str()));
    if (markLength == 0) {
        Append(out, name, length);
    } else {
        // Runs of the name between suffix marks, each mark written twice.
        const char* end = name + length;
        const char* run = name;
        // The scan stops where fewer than a whole mark's bytes remain, so the memcmp never reads
        // past end. A byte that matches only the mark's first byte moves the scan on by one.
        for (const char* p = name; p + markLength <= end;) {
            const char* hit =
                static_cast<const char*>(std::memchr(p, mark[0], static_cast<std::size_t>(end - p) - markLength + 1));
            if (!hit) break;
            if (std::memcmp(hit, mark, markLength) != 0) {
                p = hit + 1;
                continue;
            }
            p = hit + markLength;
            // The run written ends with the mark itself, and the mark is then written again. With
            // backquotes, a`b becomes `a``b`.
            Append(out, run, static_cast<std::size_t>(p - run));
            Append(out, mark, markLength);
            run = p;
        }
        Append(out, run, static_cast<std::size_t>(end - run));
    }
    Append(out, mark, markLength);
}

template <class Out>
void Table(Out& out, const Str& name, const Str& prefix, const Str& suffix, const char* tail) {
    const char* part = name.str();
    for (;;) {
        // A name without a dot is quoted whole. A trailing dot leaves an empty last part, which is
        // written as just the two marks.
        const char* dot = std::strchr(part, '.');
        if (!dot) break;
        Quote(out, part, static_cast<std::size_t>(dot - part), prefix, suffix);
        Append(out, ".", 1);
        part = dot + 1;
    }
    if (!*tail) {
        Quote(out, part, std::strlen(part), prefix, suffix);
        return;
    }
    // The tail is joined before quoting so that it sits inside the marks: shop.item with Arc gives
    // `shop`.`itemArc`.
    Str last(part);
    last << tail;
    Quote(out, last.str(), last.length(), prefix, suffix);
}

}  // namespace

void AppendQuoted(Str& out, const char* name, std::size_t length, const Str& prefix, const Str& suffix) {
    Quote(out, name, length, prefix, suffix);
}

void AppendQuoted(std::string& out, const char* name, std::size_t length, const Str& prefix, const Str& suffix) {
    Quote(out, name, length, prefix, suffix);
}

void AppendQuoted(Str& out, const Str& name, const Str& prefix, const Str& suffix) {
    const char* text = name.str();
    Quote(out, text, std::strlen(text), prefix, suffix);
}

void AppendQuoted(std::string& out, const Str& name, const Str& prefix, const Str& suffix) {
    const char* text = name.str();
    Quote(out, text, std::strlen(text), prefix, suffix);
}

Str Quoted(const Str& name) {
    Str out;
    AppendQuoted(out, name, kMark, kMark);
    return out;
}

void AppendTable(Str& out, const Str& name, const Str& prefix, const Str& suffix, const char* tail) {
    Table(out, name, prefix, suffix, tail);
}

void AppendTable(std::string& out, const Str& name, const Str& prefix, const Str& suffix, const char* tail) {
    Table(out, name, prefix, suffix, tail);
}

}  // namespace Identifier
