/*
 * Turns a table described by information_schema into the text of a C++ header declaring a record
 * class on one of the library's domain or cache bases. Generate first checks the table name, the
 * class name and every column, collecting each problem rather than stopping at the first. It
 * throws them together in one GeneratorError before writing anything. Each column gives a field
 * value named by FieldName, an ASAttribute named by AttributeName and a label from Label, all
 * built from the column's Words; MapColumn picks the field value class, its initializer, header
 * and note. The written class registers the columns with AddColumn in table order, then declares
 * the field values and the attributes.
 */
#include "tools/sqlrel-gen/RecordClassGenerator.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <sstream>
#include <utility>

namespace sqlrelgen {

namespace {

// The widest line the generator aims for: CommentLines breaks comments at it, and the
// constructor's head is laid out to stay within it. Field declarations are not wrapped.
constexpr std::size_t kColumnLimit = 110;

// These helpers test ASCII ranges alone, so no locale changes their result, and bytes at or above
// 0x80 are never letters or digits.
bool IsAsciiLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsAsciiUpper(unsigned char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsAsciiLower(unsigned char c) {
    return c >= 'a' && c <= 'z';
}
char ToUpper(char c) {
    return IsAsciiLower(static_cast<unsigned char>(c)) ? char(c - 'a' + 'A') : c;
}
char ToLower(char c) {
    return IsAsciiUpper(static_cast<unsigned char>(c)) ? char(c - 'A' + 'a') : c;
}

std::string Lower(std::string s) {
    for (char& c : s) c = ToLower(c);
    return s;
}

// Any byte at or above 0x80, as in UTF-8 text, counts as non-ASCII.
bool HasNonAscii(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A name as the messages quote it.
std::string Quoted(const std::string& name) {
    return "`" + name + "`";
}

// Built once, on first use. A field name found here gets a trailing "_", and IsIdentifier refuses
// a class name found here. The alternative tokens such as and, or and xor are included because
// they cannot be identifiers either.
const std::set<std::string>& Keywords() {
    static const std::set<std::string> words = {
        "alignas",     "alignof",   "and",        "and_eq",    "asm",      "auto",         "bitand",
        "bitor",       "bool",      "break",      "case",      "catch",    "char",         "char8_t",
        "char16_t",    "char32_t",  "class",      "compl",     "concept",  "const",        "consteval",
        "constexpr",   "constinit", "const_cast", "continue",  "co_await", "co_return",    "co_yield",
        "decltype",    "default",   "delete",     "do",        "double",   "dynamic_cast", "else",
        "enum",        "explicit",  "export",     "extern",    "false",    "float",        "for",
        "friend",      "goto",      "if",         "inline",    "int",      "long",         "mutable",
        "namespace",   "new",       "noexcept",   "not",       "not_eq",   "nullptr",      "operator",
        "or",          "or_eq",     "private",    "protected", "public",   "register",     "reinterpret_cast",
        "requires",    "return",    "short",      "signed",    "sizeof",   "static",       "static_assert",
        "static_cast", "struct",    "switch",     "template",  "this",     "thread_local", "throw",
        "true",        "try",       "typedef",    "typeid",    "typename", "union",        "unsigned",
        "using",       "virtual",   "void",       "volatile",  "wchar_t",  "while",        "xor",
        "xor_eq",
    };
    return words;
}

// The names with lower-case letters that the C library's headers (<cerrno>, <cmath>, <cstdio>,
// <cassert>, <cstddef>) or GNU mode define as macros. Upper-case macros (ERANGE, NAN, EOF,
// M_PI, CHAR_BIT, M_PIl, L_tmpnam) are recognised by their form instead: too many to list,
// and the C library adds more.
const std::set<std::string>& LowerCaseMacroNames() {
    static const std::set<std::string> names = {
        "errno", "stdin", "stdout", "stderr", "assert", "offsetof", "math_errhandling",
        "unix",  "linux", "i386",
    };
    return names;
}

// Names a member of a generated class must not take: members of its base classes (hiding them
// would break callers of the record class), the types it names and the constructor's
// parameters.
const std::set<std::string>& ReservedNames() {
    static const std::set<std::string> names = {
        // std::list.
        "value_type",
        "allocator_type",
        "size_type",
        "difference_type",
        "reference",
        "const_reference",
        "pointer",
        "const_pointer",
        "iterator",
        "const_iterator",
        "reverse_iterator",
        "const_reverse_iterator",
        "assign",
        "get_allocator",
        "front",
        "back",
        "begin",
        "cbegin",
        "end",
        "cend",
        "rbegin",
        "crbegin",
        "rend",
        "crend",
        "empty",
        "size",
        "max_size",
        "clear",
        "insert",
        "emplace",
        "erase",
        "push_back",
        "emplace_back",
        "pop_back",
        "push_front",
        "emplace_front",
        "pop_front",
        "resize",
        "swap",
        "merge",
        "splice",
        "remove",
        "remove_if",
        "reverse",
        "unique",
        "sort",
        // ASDomain.
        "AttributeList",
        "Name",
        "SimpleQuery",
        "Label",
        "Alias",
        "AliasOf",
        "Query",
        "Trim",
        "JustifyNull",
        "SetNull",
        "AddColumn",
        "name_",
        "label_",
        "IsCopy",
        "CopyAttributes",
        "DeleteOwned",
        "IntegerKey",
        "ReadIntegerKey",
        "Values",
        "AssignValues",
        // The caches.
        "RecordSet",
        "IntegerKeyHasher",
        "KeyIndex",
        "Get",
        "CacheOn",
        "CacheOff",
        "PreFetch",
        "Size",
        "Clear",
        "Session",
        "ArchiveMode",
        "IsCaching",
        "RequireSession",
        "Trace",
        "TraceAttributes",
        "Current",
        "Archive",
        "archiveMode_",
        "caching_",
        "records_",
        "archived_",
        "keyIndex_",
        "RecallCurrent",
        "RememberCurrent",
        "ForgetCurrent",
        "ForgetAll",
        "session_",
        "Insert",
        "Delete",
        "Put",
        "SetReadOnlyGets",
        "ReadOnlyGets",
        "readOnlyGets_",
        // Types the class names.
        "Str",
        "Int",
        "ASData",
        "ASAttribute",
        "ASDomain",
        "ASSimpleCache",
        "ASInsertableCache",
        "ASUpdatableCache",
        "ASCache",
        "ASSession",
        "ASInt",
        "ASInt64",
        "ASDouble",
        "ASDCurrency",
        "ASTime",
        "ASStr",
        "ASVStr",
        "ASBlob",
        "ASGeometry",
        "ASRealBlob",
        "ASGuid",
        // Constructor parameters.
        "table",
        "session",
        "archiveMode",
        "other",
    };
    return names;
}

// Whether a macro of the C library could hold the name: one with no lower-case letter before
// its first "_" (all of it when it has none), or one of the few lower-case macro names.
bool CouldBeMacro(const std::string& name) {
    // Traces: "ID" and "MAX_len" have no lower-case letter before the first "_" and count as
    // macros, while "user_id" does not. "_x" counts because its first word is empty, and "errno"
    // counts through the list.
    const std::string firstWord = name.substr(0, name.find('_'));
    const bool upperCase = std::none_of(firstWord.begin(), firstWord.end(),
                                        [](char c) { return IsAsciiLower(static_cast<unsigned char>(c)); });
    return upperCase || LowerCaseMacroNames().count(name) > 0;
}

// The class name as an include-guard part: AllTypes gives ALL_TYPES.
std::string UpperSnake(const std::string& name) {
    // "HTTPServer" gives HTTP_SERVER, since an upper-case letter after another upper-case one
    // starts a word only when a lower-case letter follows. "Table2X" gives TABLE2_X.
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '_') {
            // A run of "_" becomes one, and a leading one is dropped because out is still empty.
            if (!out.empty() && out.back() != '_') out += '_';
            continue;
        }
        if (IsAsciiUpper(c) && i > 0 && !out.empty() && out.back() != '_') {
            const unsigned char prev = static_cast<unsigned char>(name[i - 1]);
            const bool nextLower =
                i + 1 < name.size() && IsAsciiLower(static_cast<unsigned char>(name[i + 1]));
            if (IsAsciiLower(prev) || IsAsciiDigit(prev) || (IsAsciiUpper(prev) && nextLower)) out += '_';
        }
        out += ToUpper(char(c));
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    // Any trailing "_" is gone by now, so Foo_ gives FOO.
    return out;
}

// Text for a // comment: no line ends and no trailing backslash, which would continue it.
std::string CommentText(const std::string& text) {
    std::string out;
    // Control bytes and DEL become blanks so the text cannot end the comment line early. Trailing
    // backslashes and blanks are then stripped, since a backslash at the end of a line would
    // splice the next line into the comment.
    for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    while (!out.empty() && (out.back() == '\\' || out.back() == ' ')) out.pop_back();
    return out;
}

// Throws the problem of a column that no field value holds.
[[noreturn]] void Unmappable(const ColumnDescription& column, const std::string& why) {
    // COLUMN_TYPE, as in "int(10) unsigned", is quoted when present, else the bare data type.
    const std::string& type = column.columnType.empty() ? column.dataType : column.columnType;
    throw GeneratorError({"column " + Quoted(column.name) + " has the type " + type +
                          ", which sqlrel-gen cannot map: " + why});
}

// Words joined with their first letters in upper case.
std::string Camel(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) {
        // w[0] needs a non-empty word, which Words always gives. Only the first letter changes, so
        // "user" and "ID" give UserID.
        out += ToUpper(w[0]);
        out += w.substr(1);
    }
    return out;
}

// The words of a name that must make an identifier, or the problem that stops it.
std::vector<std::string> IdentifierWords(const std::string& what, const std::string& name) {
    // Checks run in order: non-ASCII bytes first, then no word at all (a name of only "_" or
    // blanks), then a leading digit. "2nd_col" fails on its digit, while "_id" passes with the
    // single word id.
    if (HasNonAscii(name))
        throw GeneratorError({what + " " + Quoted(name) +
                              " cannot make a C++ identifier: it holds characters other than ASCII"});
    std::vector<std::string> words = RecordClassGenerator::Words(name);
    if (words.empty())
        throw GeneratorError(
            {what + " " + Quoted(name) + " cannot make a C++ identifier: it holds no ASCII letter or digit"});
    if (IsAsciiDigit(static_cast<unsigned char>(words[0][0])))
        throw GeneratorError(
            {what + " " + Quoted(name) + " cannot make a C++ identifier: it starts with a digit"});
    return words;
}

}  // namespace

// After the switch, a value outside the five enumerators names ASDomain.
const char* BaseClassName(BaseClass base) {
    switch (base) {
        case BaseClass::Domain:
            return "ASDomain";
        case BaseClass::SimpleCache:
            return "ASSimpleCache";
        case BaseClass::InsertableCache:
            return "ASInsertableCache";
        case BaseClass::UpdatableCache:
            return "ASUpdatableCache";
        case BaseClass::Cache:
            return "ASCache";
    }
    return "ASDomain";
}

bool ParseBaseClass(const std::string& text, BaseClass& base) {
    for (BaseClass b : {BaseClass::Domain, BaseClass::SimpleCache, BaseClass::InsertableCache,
                        BaseClass::UpdatableCache, BaseClass::Cache}) {
        // The match is exact and case-sensitive; base is left alone when nothing matches.
        if (text == BaseClassName(b)) {
            base = b;
            return true;
        }
    }
    return false;
}

namespace {
std::string JoinLines(const std::vector<std::string>& problems) {
    std::string text;
    for (std::size_t i = 0; i < problems.size(); ++i) {
        if (i) text += '\n';
        text += problems[i];
    }
    return text;
}
}  // namespace

// The base is built before problems_, so JoinLines reads the list before it is moved from. what()
// holds the problems joined by line ends, while Problems() keeps them apart.
GeneratorError::GeneratorError(std::vector<std::string> problems)
    : std::runtime_error(JoinLines(problems)), problems_(std::move(problems)) {}

RecordClassGenerator::RecordClassGenerator(GeneratorOptions options) : options_(std::move(options)) {}

namespace {

// Characters of the longest text the server writes for each type read as text.
constexpr unsigned long long kDateText = 10;      // 9999-12-31
constexpr unsigned long long kTimeText = 10;      // -838:59:59
constexpr unsigned long long kDateTimeText = 19;  // 9999-12-31 23:59:59
constexpr unsigned long long kYear2Text = 2;      // 69
constexpr unsigned long long kInet4Text = 15;     // 255.255.255.255
constexpr unsigned long long kInet6Text = 39;     // eight groups of four hex digits

// The digits of fractional seconds and their point.
unsigned long long FractionText(long long digits) {
    // DATETIME(3) gives 3 digits plus the point, 4 characters; no fractional digits give 0.
    return digits > 0 ? static_cast<unsigned long long>(digits) + 1 : 0;
}

// DECIMAL(p,s): a sign, the integer digits (at least a 0), the point and the fraction.
unsigned long long DecimalText(long long precision, long long scale) {
    // DECIMAL(20,4) gives 1 + 16 + 5 = 22. For DECIMAL(5,5), the 0 whole digits become 1, giving 1
    // + 1 + 6 = 8 for text such as -0.12345.
    const long long s = scale > 0 ? scale : 0;
    const long long whole = precision - s > 1 ? precision - s : 1;
    return 1 + static_cast<unsigned long long>(whole) + FractionText(s);
}

}  // namespace

// Reads the quoted values between the first "(" and the ")" right after the last value:
// enum('a','it''s') gives a and it's. Anything else, including an empty list or a missing ")", is
// unmappable.
std::vector<std::string> RecordClassGenerator::ListValues(const ColumnDescription& column) {
    // COLUMN_TYPE writes each value quoted, a quote doubled and a backslash escaped.
    const std::string& type = column.columnType;
    const std::size_t open = type.find('(');
    std::vector<std::string> values;
    bool ok = open != std::string::npos;
    std::size_t i = ok ? open + 1 : type.size();
    while (ok) {
        if (i >= type.size() || type[i] != '\'') {
            ok = false;
            break;
        }
        std::string value;
        for (++i;; ++i) {
            if (i >= type.size()) {
                ok = false;
                break;
            }
            // A backslash takes the next character as it is. One at the very end falls through as
            // text, and the loop then fails on the missing quote.
            if (type[i] == '\\' && i + 1 < type.size()) {
                value += type[++i];
            } else if (type[i] == '\'' && i + 1 < type.size() && type[i + 1] == '\'') {
                value += type[++i];
            } else if (type[i] == '\'') {
                break;
            } else {
                value += type[i];
            }
        }
        if (!ok) break;
        values.push_back(value);
        // Steps past the closing quote to a comma, which starts the next value, or to the ")" that
        // must end the list.
        if (++i < type.size() && type[i] == ',') {
            ++i;
        } else {
            ok = i < type.size() && type[i] == ')';
            break;
        }
    }
    if (!ok) Unmappable(column, "its list of values cannot be read");
    return values;
}

// Dispatches on the lower-cased DATA_TYPE and returns the field value class, its initializer, its
// header and a note for the generated comment. Types without a class of their own go through
// asText or asBytes, which --strict turns into an error. A type that is not listed at all is
// always unmappable.
FieldType RecordClassGenerator::MapColumn(const ColumnDescription& column) const {
    const std::string type = Lower(column.dataType);
    // The word unsigned is searched for anywhere in COLUMN_TYPE, as in "int(10) unsigned
    // zerofill".
    const bool isUnsigned = Lower(column.columnType).find("unsigned") != std::string::npos;

    // A column without a field value of its own: its text, which the server converts back
    // exactly, in an ASVStr of the longest text's bytes. --strict refuses it instead.
    auto asText = [&](unsigned long long capacity, const std::string& why) -> FieldType {
        if (options_.strict) Unmappable(column, why);
        // The capacity goes into a brace initializer, {N}, and the note begins with "text: ".
        return {"ASVStr", "{" + std::to_string(capacity) + "}", "sqlrel/types/ASVStr.h", "text: " + why};
    };
    // The same as bytes, for types whose bytes the server takes back as they are.
    auto asBytes = [&](const std::string& what, const std::string& why) -> FieldType {
        if (options_.strict) Unmappable(column, why);
        return {"ASRealBlob", "{0}", "sqlrel/types/ASRealBlob.h", what + ": " + why};
    };

    if (type == "year") {
        // YEAR(2) shows two digits standing for 1970 to 2069: only its text reads back as written.
        if (Lower(column.columnType) == "year(2)")
            return asText(kYear2Text, "a two-digit year is not the number it shows");
        // YEAR(4) holds its number, which ASInt reads.
        return {"ASInt", "", "sqlrel/types/ASInt.h", ""};
    }
    // Even when unsigned, these types stop at 16777215, within the 32-bit ASInt.
    if (type == "tinyint" || type == "smallint" || type == "mediumint")
        return {"ASInt", "", "sqlrel/types/ASInt.h", ""};
    if (type == "int" || type == "integer") {
        // An unsigned INT reaches 4294967295, beyond the 32-bit ASInt.
        if (isUnsigned) return {"ASInt64", "", "sqlrel/types/ASInt64.h", ""};
        return {"ASInt", "", "sqlrel/types/ASInt.h", ""};
    }
    // An unsigned BIGINT still maps to ASInt64, with a note rather than an error.
    if (type == "bigint") {
        return {"ASInt64", "", "sqlrel/types/ASInt64.h",
                isUnsigned ? "values above 9223372036854775807 do not fit" : ""};
    }
    if (type == "double" || type == "float" || type == "real")
        return {"ASDouble", "", "sqlrel/types/ASDouble.h", ""};
    if (type == "decimal" || type == "numeric") {
        // A double holds every decimal of up to 15 significant digits exactly.
        if (column.numericPrecision > 15)
            return asText(DecimalText(column.numericPrecision, column.numericScale),
                          "ASDCurrency is a double, which holds at most 15 decimal digits exactly");
        // DECIMAL(15,2) and narrower types land here; DECIMAL(20,4) went to text of 22 characters
        // above.
        return {"ASDCurrency", "", "sqlrel/types/ASDouble.h", ""};
    }
    if (type == "datetime" || type == "timestamp") {
        // DATETIME(6) needs 19 + 7 = 26 characters as text; a plain DATETIME needs 19.
        const unsigned long long capacity = kDateTimeText + FractionText(column.datetimePrecision);
        if (column.datetimePrecision > 0)
            return asText(capacity, "ASTime holds whole seconds and would drop the fractional seconds");
        // --time-as-text returns its ASVStr directly rather than through asText, so --strict does
        // not refuse it.
        if (options_.timeAsText)
            return {"ASVStr", "{" + std::to_string(capacity) + "}", "sqlrel/types/ASVStr.h",
                    "text (--time-as-text): ASTime holds only 1901-12-13 to 2038-01-19"};
        return {"ASTime", "{Int::null_value}", "sqlrel/types/ASTime.h", ""};
    }
    if (type == "date")
        return asText(kDateText, "an ASTime would read a DATE as its midnight UTC and write it back with a time of day");
    if (type == "time")
        return asText(kTimeText + FractionText(column.datetimePrecision),
                      "no field value class holds a time of day or a duration");
    if (type == "enum" || type == "set") {
        // An ENUM holds one of its values, a SET any of them joined by commas.
        // information_schema shows a character beyond three UTF-8 bytes as one "?": each
        // "?" counts four bytes.
        const std::vector<std::string> values = ListValues(column);
        // all starts with the commas between values. SET('a','bb','c') gives 2 + 1 + 2 + 1 = 6
        // bytes for a,bb,c, while an ENUM of the same values gives its longest, 2. value.size()
        // already counts each "?" once, so 3 more make its 4 bytes.
        unsigned long long longest = 0, all = values.empty() ? 0 : values.size() - 1;
        for (const std::string& value : values) {
            const auto bytes =
                value.size() + 3 * static_cast<std::size_t>(std::count(value.begin(), value.end(), '?'));
            longest = std::max<unsigned long long>(longest, bytes);
            all += bytes;
        }
        return asText(type == "set" ? all : longest,
                      "no field value class keeps to the column's list of values");
    }
    if (type == "inet4") return asText(kInet4Text, "no field value class holds an IP address");
    if (type == "inet6") return asText(kInet6Text, "no field value class holds an IP address");
    if (type == "bit") {
        // Not a number: the session writes numbers as quoted text, which a BIT column would
        // store as the text's bytes.
        return asBytes("bytes, most significant first",
                       "BIT values arrive as raw bits, which no number field value reads");
    }
    if (type == "char" || type == "varchar" || type == "tinytext" || type == "text" || type == "mediumtext" ||
        type == "longtext" || type == "json") {
        // Field values count bytes, and the session reads text in utf8mb4: the capacity is
        // the most bytes a value of the column takes in utf8mb4. A UTF-8 column's values
        // arrive as stored; other character sets are converted, up to 4 bytes a character.
        const std::string charset = Lower(column.charset);
        // utf8, utf8mb3 and utf8mb4 all match the prefix, and ascii text is valid UTF-8.
        const bool utf8 = charset.compare(0, 4, "utf8") == 0 || charset == "ascii";
        // UTF-8 columns use their byte length; others count characters at 4 bytes each, so
        // VARCHAR(100) in latin1 needs 400 bytes and notes latin1.
        const long long length = utf8 ? column.octetLength : column.maxLength;
        // A negative length is refused, since the server gave no maximum for the column.
        if (length < 0) Unmappable(column, "the server reports no maximum length for it");
        unsigned long long capacity = static_cast<unsigned long long>(length) * (utf8 ? 1u : 4u);
        std::string note = utf8 ? "" : charset;
        // Capacities above --text-capacity are clipped: a utf8mb4 LONGTEXT becomes 65535 bytes
        // with a capacity of 65535, and the note says so.
        if (capacity > options_.textCapacity) {
            capacity = options_.textCapacity;
            note += std::string(note.empty() ? "" : ", ") + "longer values than " + std::to_string(capacity) +
                    " bytes are refused";
        }
        const bool fixed = type == "char";
        return {fixed ? "ASStr" : "ASVStr", "{" + std::to_string(capacity) + "}",
                fixed ? "sqlrel/types/ASStr.h" : "sqlrel/types/ASVStr.h", note};
    }
    if (type == "binary" || type == "varbinary" || type == "tinyblob" || type == "blob" ||
        type == "mediumblob" || type == "longblob") {
        // Capacity 0: null until given a value, which may have any size.
        return {"ASRealBlob", "{0}", "sqlrel/types/ASRealBlob.h", ""};
    }
    // 21 is the polygon formula below for one point, 5 + 16 * 1.
    if (type == "point") return {"ASGeometry", "{21}", "sqlrel/types/ASGeometry.h", ""};
    if (type == "polygon" || type == "geometry") {
        const unsigned int points = options_.geometryPoints;
        std::string note = "up to " + std::to_string(points) + " points";
        if (type == "geometry") note = "a point or a polygon of " + note;
        // With 256 points the capacity is 5 + 16 * 256 = 4101 bytes.
        return {"ASGeometry", "{" + std::to_string(5 + 16 * points) + "}", "sqlrel/types/ASGeometry.h", note};
    }
    if (type == "uuid") return {"ASGuid", "", "sqlrel/types/ASGuid.h", ""};

    if (type == "linestring" || type == "multipoint" || type == "multilinestring" || type == "multipolygon" ||
        type == "geometrycollection")
        return asBytes("bytes in the server's form (SRID, well-known binary)",
                       "the library reads and writes only POINT and POLYGON geometries");
    // Unmappable never returns, so no value follows.
    Unmappable(column, "no field value class holds this type");
}

// Any byte other than an ASCII letter or digit ends a word, and case is kept. "Order-Date 2" gives
// Order, Date and 2, while "__" gives no words.
std::vector<std::string> RecordClassGenerator::Words(const std::string& name) {
    std::vector<std::string> words;
    std::string word;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (IsAsciiLetter(u) || IsAsciiDigit(u)) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

namespace {

// A column's words joined by "_": its member name before any "_" is appended.
std::string JoinedWords(const std::string& column) {
    std::string name;
    for (const std::string& w : IdentifierWords("column", column)) {
        if (!name.empty()) name += '_';
        name += w;
    }
    return name;
}

// Text as // comment lines of at most kColumnLimit characters, broken between words.
std::string CommentLines(const std::string& text) {
    // A line is broken only once it holds a word, so a single word longer than the limit still
    // gets a line of its own, past the limit.
    std::string out, line = "//";
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        if (line.size() > 2 && line.size() + 1 + word.size() > kColumnLimit) {
            out += line + "\n";
            line = "//";
        }
        line += " " + word;
    }
    return out + line + "\n";
}

}  // namespace

std::string RecordClassGenerator::FieldName(const std::string& column) {
    std::string name = JoinedWords(column);
    // The test runs on the joined name. "class" gives class_, "size" gives size_ and "ID" gives
    // ID_, while "user id" gives user_id unchanged.
    if (Keywords().count(name) || ReservedNames().count(name) || CouldBeMacro(name)) name += '_';
    return name;
}

std::string RecordClassGenerator::Label(const std::string& column) {
    // "user_id" gives UserId, so its attribute is aUserId.
    return Camel(IdentifierWords("column", column));
}

std::string RecordClassGenerator::AttributeName(const std::string& column) {
    return "a" + Label(column);
}

std::string RecordClassGenerator::DefaultClassName(const std::string& table) {
    std::string name = Camel(IdentifierWords("the table name", table));
    // Camel makes the first letter upper-case, so no keyword can come out; a reserved name such as
    // Str is refused later, in Generate. "all_types" gives AllTypes, and "ID" gives ID_.
    if (CouldBeMacro(name)) name += '_';
    return name;
}

bool RecordClassGenerator::IsIdentifier(const std::string& text) {
    // Refused: a leading "_" or digit, any character other than ASCII letters, digits and "_", any
    // "__", and keywords. C++ reserves names with "__" and many with a leading "_".
    if (text.empty() || text[0] == '_' || IsAsciiDigit(static_cast<unsigned char>(text[0]))) return false;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!IsAsciiLetter(u) && !IsAsciiDigit(u) && c != '_') return false;
    }
    return text.find("__") == std::string::npos && !Keywords().count(text);
}

std::string RecordClassGenerator::StringLiteral(const std::string& text) {
    // Quotes and backslashes are escaped. Control bytes and DEL become three-digit octal escapes,
    // so a digit that follows is never read into the escape: a line feed gives \012, DEL gives
    // \177. Bytes at or above 0x80 are copied as they are.
    static const char kOctal[] = "01234567";
    std::string out = "\"";
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            // Three octal digits always end the escape, whatever follows.
            out += '\\';
            out += kOctal[(u >> 6) & 7];
            out += kOctal[(u >> 3) & 7];
            out += kOctal[u & 7];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Every check before the output only appends to problems, so one run reports every bad name and
// column. A GeneratorError thrown while looking at one column is caught and its problems added.
// The whole list is thrown before any text is written.
std::string RecordClassGenerator::Generate(const TableDescription& table) const {
    std::vector<std::string> problems;

    if (table.name.find('`') != std::string::npos)
        problems.push_back("the table name " + Quoted(table.name) +
                           " holds a backquote, which the library cannot quote");
    if (table.name.find('.') != std::string::npos)
        problems.push_back("the table name " + Quoted(table.name) +
                           " holds a dot, which the library reads as a database prefix");
    // A table without columns is a problem as well.
    if (table.columns.empty()) problems.push_back("the table " + Quoted(table.name) + " has no columns");

    // The names given a "_" because a macro could hold them, for the class's comment.
    std::vector<std::string> macroShaped;
    // With no --class the name comes from the table. If that fails, className stays empty and the
    // identifier check below is skipped.
    std::string className = options_.className;
    if (className.empty()) {
        try {
            className = DefaultClassName(table.name);
            // The name is built again without the "_" to tell whether CouldBeMacro added it, for
            // the class's comment.
            if (CouldBeMacro(Camel(IdentifierWords("the table name", table.name))))
                macroShaped.push_back(className);
        } catch (const GeneratorError& e) {
            problems.push_back(std::string(e.what()) + "; give the class name with --class");
        }
    }
    // A reserved name such as Str or ASCache is refused for any class name. The macro test applies
    // only to a name from --class, since a default name has already taken its "_".
    if (!className.empty() && (!IsIdentifier(className) || ReservedNames().count(className)))
        problems.push_back("the class name " + className +
                           " is not a C++ identifier a record class can take");
    else if (!options_.className.empty() && CouldBeMacro(className))
        problems.push_back("the class name " + className +
                           " is a name a C library macro could hold; give another with --class");

    struct Member {
        std::string field;
        std::string attribute;
        std::string label;
        FieldType type;
        // Points into table.columns and is read only while Generate runs.
        const ColumnDescription* column;
    };
    std::vector<Member> members;
    std::map<std::string, std::string> owners;  // member name -> the column it comes from
    // Records which column first took each member name; a second claim is a problem. Columns aName
    // and name collide, because the first one's field and the second one's attribute are both
    // aName. "user id" and user_id collide too.
    auto claim = [&](const std::string& member, const std::string& column) {
        auto [it, fresh] = owners.emplace(member, column);
        if (!fresh) {
            problems.push_back(it->second == column
                                   ? "column " + Quoted(column) + " gives the same name " + member +
                                         " to two members"
                                   : "columns " + Quoted(it->second) + " and " + Quoted(column) +
                                         " both make the member name " + member);
        }
    };
    for (const ColumnDescription& column : table.columns) {
        try {
            // Thrown to the catch below, so this column contributes one problem and the loop goes
            // on.
            if (column.name.find('`') != std::string::npos)
                throw GeneratorError({"column " + Quoted(column.name) +
                                      " holds a backquote in its name, which the library cannot quote"});
            // The braced list is evaluated left to right, so a name problem is found before a type
            // problem, and only the first of them is reported for the column.
            Member m{FieldName(column.name), AttributeName(column.name), Label(column.name),
                     MapColumn(column), &column};
            // JoinedWords is tested rather than m.field, so a "_" added for a keyword or reserved
            // name does not put the field in the macro list.
            if (CouldBeMacro(JoinedWords(column.name))) macroShaped.push_back(m.field);
            claim(m.field, column.name);
            claim(m.attribute, column.name);
            // A member named as the class would clash with its constructor.
            if (m.field == className || m.attribute == className)
                problems.push_back("column " + Quoted(column.name) + " makes a member named as the class " +
                                   className + "; give another name with --class");
            members.push_back(std::move(m));
        } catch (const GeneratorError& e) {
            problems.insert(problems.end(), e.Problems().begin(), e.Problems().end());
        }
    }
    if (!problems.empty()) throw GeneratorError(problems);

    const BaseClass base = options_.base;
    const std::string baseName = BaseClassName(base);
    // Every base but ASDomain is a cache and takes a session.
    const bool cache = base != BaseClass::Domain;

    // The library's headers the class needs, sorted.
    std::set<std::string> headers = {"sqlrel/schema/ASAttribute.h",
                                     cache ? "sqlrel/cache/" + baseName + ".h" : "sqlrel/schema/ASDomain.h"};
    // A std::set sorts the headers and writes each one once, however many columns share it.
    for (const Member& m : members) headers.insert(m.type.header);

    std::ostringstream out;
    // AllTypes gives SQLREL_GEN_ALL_TYPES_H.
    const std::string guard = "SQLREL_GEN_" + UpperSnake(className) + "_H";
    // The table name passes through CommentText because it lands inside a // comment.
    out << "// Generated by sqlrel-gen from the table " << CommentText(table.name)
        << "; regenerate it rather than edit it.\n";
    out << "#ifndef " << guard << "\n#define " << guard << "\n\n";
    // Str.h is written first, outside the sorted set.
    out << "#include \"basert/Str.h\"\n";
    for (const std::string& h : headers) out << "#include \"" << h << "\"\n";
    out << "\n";

    if (cache) {
        out << "// A record cache (" << baseName << ") of the table " << CommentText(table.name)
            << "; its domain is the current record.\n";
    } else {
        out << "// One record of the table " << CommentText(table.name) << ".\n";
    }
    if (!macroShaped.empty()) {
        std::string names;
        for (std::size_t i = 0; i < macroShaped.size(); ++i) names += (i ? ", " : "") + macroShaped[i];
        out << CommentLines(
            "Names that a C library macro could hold (no lower-case letter before the first \"_\", "
            "or errno, stdin, stdout, stderr, assert and the like) end in \"_\": " +
            names + ". The columns keep their names.");
    }
    out << "class " << className << " : public " << baseName << " {\n";
    out << "  public:\n";

    // Names reach the generated code through StringLiteral, so quotes and control bytes in them
    // stay inside the literal.
    const std::string tableLiteral = "Str(" + StringLiteral(table.name) + ")";
    const std::string labelLiteral = "Str(" + StringLiteral(className) + ")";
    std::string head;
    std::vector<std::string> inits;
    // A cache class initializes ASDomain and ASSimpleCache itself, and its own base as well unless
    // that base is ASSimpleCache.
    if (cache) {
        head = "    " + className +
               "(ASSession* session, int archiveMode = 0, const Str& table = " + tableLiteral + ")";
        inits.push_back("ASDomain(table, " + labelLiteral + ")");
        inits.push_back("ASSimpleCache(session, archiveMode)");
        if (base != BaseClass::SimpleCache) inits.push_back(baseName + "(session, archiveMode)");
    } else {
        head = "    explicit " + className + "(const Str& table = " + tableLiteral + ")";
        inits.push_back("ASDomain(table, " + labelLiteral + ")");
    }
    std::string initList;
    for (std::size_t i = 0; i < inits.size(); ++i) initList += (i ? ", " : "") + inits[i];
    // There are three layouts. Everything goes on the head's line if it fits in kColumnLimit (3
    // for " : ", 2 for " {"). Otherwise the whole list goes on one line indented by 8 after ": ".
    // Failing that, each initializer gets its own line.
    if (head.size() + 3 + initList.size() + 2 <= kColumnLimit) {
        out << head << " : " << initList << " {\n";
    } else if (8 + 2 + initList.size() + 2 <= kColumnLimit) {
        out << head << "\n        : " << initList << " {\n";
    } else {
        out << head << "\n";
        for (std::size_t i = 0; i < inits.size(); ++i)
            out << (i ? "          " : "        : ") << inits[i] << (i + 1 < inits.size() ? ",\n" : " {\n");
    }
    // Columns are added in table order, attribute first, then field value.
    for (const Member& m : members) out << "        AddColumn(" << m.attribute << ", " << m.field << ");\n";
    out << "    }\n\n";

    // Caches get deleted copy operations. A domain's copy is built from other.Name() and then
    // takes its values through ASDomain::operator=.
    if (cache) {
        out << "    // A cache holds its session and remembered records: it is not copied.\n";
        out << "    " << className << "(const " << className << "&) = delete;\n";
        out << "    " << className << "& operator=(const " << className << "&) = delete;\n\n";
    } else {
        out << "    // A copy is a record of the same table holding the same values.\n";
        out << "    " << className << "(const " << className << "& other) : " << className
            << "(other.Name()) { ASDomain::operator=(other); }\n";
        out << "    " << className << "& operator=(const " << className << "& other) {\n";
        out << "        ASDomain::operator=(other);\n";
        out << "        return *this;\n";
        out << "    }\n\n";
    }

    // Field values, their trailing comments aligned two blanks after the longest declaration.
    std::vector<std::pair<std::string, std::string>> fields;
    // Declarations of 20 and 30 characters put both comments at column 32, two blanks after the
    // longest.
    std::size_t width = 0;
    for (const Member& m : members) {
        std::string decl = "    " + m.type.cppClass + " " + m.field + m.type.initializer + ";";
        // The comment shows COLUMN_TYPE, or DATA_TYPE when that is empty, followed by the note.
        std::string comment = m.column->columnType.empty() ? m.column->dataType : m.column->columnType;
        if (!m.type.note.empty()) comment += ", " + m.type.note;
        width = std::max(width, decl.size());
        fields.emplace_back(std::move(decl), CommentText(comment));
    }
    for (const auto& [decl, comment] : fields)
        out << decl << std::string(width + 2 - decl.size(), ' ') << "// " << comment << "\n";
    out << "\n";

    for (const Member& m : members) {
        const ColumnDescription& c = *m.column;
        std::string flags;
        // Flags combine as ASAttribute::Key | ASAttribute::AutoIncrement when both hold, and
        // become 0 when neither does.
        if (c.primaryKey) flags = "ASAttribute::Key";
        if (c.autoIncrement) flags += std::string(flags.empty() ? "" : " | ") + "ASAttribute::AutoIncrement";
        if (flags.empty()) flags = "0";
        // Each attribute gets the column's name and its label as string literals.
        out << "    ASAttribute " << m.attribute << "{Str(" << StringLiteral(c.name) << "), Str("
            << StringLiteral(m.label) << "), 0, " << flags << "};\n";
    }
    out << "};\n\n#endif\n";
    return out.str();
}

}  // namespace sqlrelgen
