// Names between their marks: a mark inside the name is doubled wherever it stands, and the
// server's reading of the quoted name gives back the name's bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "sqlrel/schema/Identifier.h"

namespace {

struct QuoteCase {
    std::string name;
    const char* prefix;
    const char* suffix;
    std::string quoted;
};

std::string QuotedText(const std::string& name, const char* prefix, const char* suffix) {
    std::string out;
    Identifier::AppendQuoted(out, name.data(), name.size(), Str(prefix), Str(suffix));
    return out;
}

TEST(Identifier, DoublesTheMarkAtEveryPlaceInTheName) {
    const QuoteCase cases[] = {
        {"plain", "`", "`", "`plain`"},
        {"", "`", "`", "``"},
        {"`", "`", "`", "````"},
        {"``", "`", "`", "``````"},
        {"`lead", "`", "`", "```lead`"},
        {"trail`", "`", "`", "`trail```"},
        {"a``b`c", "`", "`", "`a````b``c`"},
        {"\xc3\xa9`\xf0\x9f\x98\x80", "`", "`", "`\xc3\xa9``\xf0\x9f\x98\x80`"},
        // Under ANSI_QUOTES: the backquote is then an ordinary character.
        {"it\"s `x`", "\"", "\"", "\"it\"\"s `x`\""},
        // Marks of two bytes: a first byte alone, also at the very end, is not a mark.
        {"a]b]]c]", "[[", "]]", "[[a]b]]]]c]]]"},
        {"]]", "[[", "]]", "[[]]]]]]"},
        {"x]", "[[", "]]", "[[x]]]"},
        // No marks: the name bare.
        {"a`b", "", "", "a`b"},
    };
    for (const QuoteCase& c : cases) {
        SCOPED_TRACE(c.name + " between " + c.prefix + " and " + c.suffix);
        EXPECT_EQ(QuotedText(c.name, c.prefix, c.suffix), c.quoted);
        Str intoStr("");
        Identifier::AppendQuoted(intoStr, Str(c.name.c_str()), Str(c.prefix), Str(c.suffix));
        EXPECT_EQ(std::string(intoStr.str()), c.quoted);
    }
}

// The server's reading of a backquoted name: a doubled backquote is one, a single one ends it.
// Returns the name and how many bytes the quoted name took.
std::pair<std::string, std::size_t> ReadQuoted(const std::string& text) {
    std::string name;
    std::size_t i = 1;
    for (; i < text.size(); ++i) {
        if (text[i] != '`') {
            name += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '`') {
            name += '`';
            ++i;
        } else {
            return {name, i + 1};
        }
    }
    return {name, std::string::npos};  // never closed
}

TEST(Identifier, RandomNamesReadBackWhole) {
    std::mt19937 random(11);
    const char alphabet[] = {'`', '`', 'a', '.', ' ', '\'', '"', '\\', '\xc3', '\xa9'};
    for (int round = 0; round < 2000; ++round) {
        std::string name;
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) name += alphabet[random() % sizeof alphabet];
        SCOPED_TRACE(name);
        const std::string quoted = QuotedText(name, "`", "`");
        const auto read = ReadQuoted(quoted);
        EXPECT_EQ(read.first, name);
        EXPECT_EQ(read.second, quoted.size());  // ends at its own end, nothing after it
    }
}

TEST(Identifier, EachPartOfAQualifiedTableNameIsQuotedAndTheTailGoesInsideTheLast) {
    const std::pair<const char*, const char*> cases[] = {
        {"item", "`itemArc`"},
        {"shop.item", "`shop`.`itemArc`"},
        {"sh`op.it`", "`sh``op`.`it``Arc`"},
        {"`", "```Arc`"},
    };
    for (const auto& [name, archive] : cases) {
        SCOPED_TRACE(name);
        std::string out;
        Identifier::AppendTable(out, Str(name), Identifier::kMark, Identifier::kMark, "Arc");
        EXPECT_EQ(out, archive);
        Str intoStr("");
        Identifier::AppendTable(intoStr, Str(name), Identifier::kMark, Identifier::kMark, "Arc");
        EXPECT_EQ(std::string(intoStr.str()), archive);
    }
}

}  // namespace
