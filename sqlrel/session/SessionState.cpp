#include "sqlrel/session/SessionState.h"

#include <cctype>
#include <cstring>

namespace {

// The tokens of a statement that matter for finding what a SET assigns.
struct Token {
    enum Kind { Word, Quoted, At, AtAt, Punct, End } kind;
    std::string text;  // a word upper-cased; a quoted name or string without its quotes
};

// "--" starts a comment when a blank or a control character follows it, as the server reads it
// (a line ending of \r\n, a vertical tab, the end of the text).
bool commentAfterDashes(unsigned char c) {
    return c <= ' ' || c == 0x7f;
}

bool wordByte(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
}

class Lexer {
  public:
    explicit Lexer(const char* text) : at_(text) {}

    Token Next() {
        SkipBlanks();
        const unsigned char c = static_cast<unsigned char>(*at_);
        if (!c) return {Token::End, ""};
        if (c == '@') {
            ++at_;
            if (*at_ == '@') {
                ++at_;
                return {Token::AtAt, "@@"};
            }
            return {Token::At, "@"};
        }
        if (c == '\'' || c == '"' || c == '`') return {Token::Quoted, ReadQuoted(static_cast<char>(c))};
        if (wordByte(c)) {
            std::string word;
            while (wordByte(static_cast<unsigned char>(*at_)))
                word += static_cast<char>(std::toupper(static_cast<unsigned char>(*at_++)));
            return {Token::Word, word};
        }
        if (c == ':' && at_[1] == '=') {
            at_ += 2;
            return {Token::Punct, ":="};
        }
        ++at_;
        return {Token::Punct, std::string(1, static_cast<char>(c))};
    }

  private:
    // Blanks and comments; an executable comment (/*! ... */, /*M! ... */) is read as code.
    void SkipBlanks() {
        for (;;) {
            while (std::isspace(static_cast<unsigned char>(*at_))) ++at_;
            if (at_[0] == '/' && at_[1] == '*') {
                if (at_[2] == '!' || (at_[2] == 'M' && at_[3] == '!')) {
                    at_ += at_[2] == '!' ? 3 : 4;
                    while (std::isdigit(static_cast<unsigned char>(*at_))) ++at_;
                    ++openExecutable_;
                    continue;
                }
                const char* end = std::strstr(at_ + 2, "*/");
                at_ = end ? end + 2 : at_ + std::strlen(at_);
                continue;
            }
            if (openExecutable_ > 0 && at_[0] == '*' && at_[1] == '/') {
                at_ += 2;
                --openExecutable_;
                continue;
            }
            if (*at_ == '#' || (at_[0] == '-' && at_[1] == '-' && commentAfterDashes(static_cast<unsigned char>(at_[2])))) {
                while (*at_ && *at_ != '\n') ++at_;
                continue;
            }
            return;
        }
    }

    // A quoted string or name: a doubled quote stands for one, and in strings a backslash
    // escapes the next byte (a name in backquotes has no escapes).
    std::string ReadQuoted(char quote) {
        std::string out;
        ++at_;
        while (*at_) {
            if (*at_ == '\\' && quote != '`' && at_[1]) {
                out += at_[1];
                at_ += 2;
                continue;
            }
            if (*at_ == quote) {
                if (at_[1] == quote) {
                    out += quote;
                    at_ += 2;
                    continue;
                }
                ++at_;
                break;
            }
            out += *at_++;
        }
        return out;
    }

    const char* at_;
    int openExecutable_ = 0;
};

bool plainName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether a statement that starts with this word (its first token, the lexer after it) runs
// statements of its own, whose SETs its text may hide or show only in part: an EXECUTE of a
// prepared statement or a compound statement (BEGIN NOT ATOMIC, IF, CASE, LOOP, REPEAT, WHILE,
// FOR, or one of these behind a label).
bool RunsStatements(const Token& first, Lexer& lexer) {
    if (first.kind != Token::Word) return false;
    for (const char* word : {"EXECUTE", "IF", "CASE", "LOOP", "REPEAT", "WHILE", "FOR"})
        if (first.text == word) return true;
    const Token next = lexer.Next();
    if (first.text == "BEGIN") return next.kind == Token::Word && next.text == "NOT";
    return next.kind == Token::Punct && next.text == ":";
}

// Whether the statement that follows "SET STATEMENT ... FOR" (outside parentheses) runs
// statements of its own, which may be a SET whose effects outlast the statement.
bool RunsStatementsAfterFor(Lexer& lexer) {
    int depth = 0;
    for (;;) {
        const Token t = lexer.Next();
        if (t.kind == Token::End) return false;
        if (t.kind == Token::Punct && t.text == "(") ++depth;
        if (t.kind == Token::Punct && t.text == ")" && depth > 0) --depth;
        if (depth == 0 && t.kind == Token::Word && t.text == "FOR") {
            const Token next = lexer.Next();
            return RunsStatements(next, lexer);
        }
    }
}

// Skips an assignment's value up to the comma that ends it (outside parentheses); false at the
// end of the statement.
bool SkipToNextItem(Lexer& lexer) {
    int depth = 0;
    for (;;) {
        const Token t = lexer.Next();
        if (t.kind == Token::End) return false;
        if (t.kind != Token::Punct) continue;
        if (t.text == "(") ++depth;
        if (t.text == ")" && depth > 0) --depth;
        if (t.text == "," && depth == 0) return true;
    }
}

void addCharacterSet(SessionState::Targets& targets) {
    targets.characterSet = true;
    for (const char* name : {"character_set_client", "character_set_connection", "character_set_results",
                             "collation_connection"})
        targets.sessionVariables.push_back(name);
}

// Variables that apply to the next statement only (the server resets them after it): a new
// connection made later is not given them.
bool nextStatementOnly(const std::string& name) {
    return name == "insert_id" || name == "rand_seed1" || name == "rand_seed2";
}

bool isCharacterSetVariable(const std::string& name) {
    return name.rfind("character_set_", 0) == 0 || name == "collation_connection";
}

std::string hex(const char* bytes, unsigned long n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "X'";
    for (unsigned long i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    out += '\'';
    return out;
}

std::string backquoted(const std::string& name) {
    std::string out = "`";
    for (char c : name) {
        if (c == '`') out += '`';
        out += c;
    }
    return out + "`";
}

bool numericType(enum_field_types type) {
    switch (type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            return true;
        default:
            return false;
    }
}

// A value as the literal that gives it back with its type: numbers as their text (a double
// marked as one), texts as hexadecimal bytes, in their character set when one is known.
std::string literal(const char* value, unsigned long length, enum_field_types type, const char* charset,
                    const char* collation) {
    if (!value) return "NULL";
    if (numericType(type)) {
        std::string text(value, length);
        if ((type == MYSQL_TYPE_DOUBLE || type == MYSQL_TYPE_FLOAT) && text.find_first_of("eE") == std::string::npos)
            text += "e0";
        return text;
    }
    if (!charset || std::strcmp(charset, "binary") == 0) return hex(value, length);
    // The names come from the server's own CHARSET() and COLLATION(): plain words.
    return "CONVERT(" + hex(value, length) + " USING " + charset + ") COLLATE " + collation;
}

}  // namespace

SessionState::Kind SessionState::KindOf(const char* statement) {
    Kind kind;
    Lexer lexer(statement);
    const Token first = lexer.Next();
    if (first.kind != Token::Word) return kind;
    if (first.text == "SET") {
        kind.set = true;
    } else if (first.text == "COMMIT") {
        kind.end = TransactionEnd::Commit;
    } else if (first.text == "ROLLBACK") {
        kind.rollback = true;
        Token next = lexer.Next();
        if (next.kind == Token::Word && next.text == "WORK") next = lexer.Next();
        if (next.kind != Token::Word || next.text != "TO") kind.end = TransactionEnd::Rollback;
    } else {
        kind.set = RunsStatements(first, lexer);
    }
    return kind;
}

SessionState::Targets SessionState::TargetsOf(const char* statement) {
    Targets targets;
    Lexer lexer(statement);
    Token t = lexer.Next();
    if (t.kind != Token::Word || t.text != "SET") {
        // A prepared or compound statement may run a SET of any kind: the character set, which
        // the escaping relies on, is read back. The same holds after SET STATEMENT ... FOR.
        targets.characterSet = RunsStatements(t, lexer);
        return targets;
    }

    enum Scope { Session, Global } scope = Session;
    bool more = true;
    bool first = true;
    while (more) {
        t = lexer.Next();
        // Scope words apply to this item and the ones after it.
        bool scoped = false;
        while (t.kind == Token::Word && (t.text == "GLOBAL" || t.text == "SESSION" || t.text == "LOCAL" ||
                                         t.text == "PERSIST" || t.text == "PERSIST_ONLY")) {
            scope = t.text == "SESSION" || t.text == "LOCAL" ? Session : Global;
            scoped = true;
            t = lexer.Next();
        }
        if (t.kind == Token::End) break;
        if (first && !scoped && t.kind == Token::Word && t.text == "STATEMENT") {
            targets.characterSet = RunsStatementsAfterFor(lexer);
            return targets;
        }
        first = false;
        if (t.kind == Token::Word && t.text == "TRANSACTION") {
            // Without a scope it applies to the next transaction only. Its characteristics,
            // separated by commas, are the rest of the statement.
            if (scoped && scope == Session) {
                targets.sessionVariables.push_back("tx_isolation");
                targets.sessionVariables.push_back("tx_read_only");
            }
            break;
        } else if (t.kind == Token::Word && (t.text == "NAMES" || t.text == "CHARSET" || t.text == "CHARACTER")) {
            addCharacterSet(targets);
        } else if (t.kind == Token::Word && t.text == "ROLE") {
            targets.role = true;
        } else if (t.kind == Token::At) {
            const Token name = lexer.Next();
            if (name.kind == Token::Word || name.kind == Token::Quoted) {
                // Words were upper-cased; user variable names ignore case, so any case serves.
                targets.userVariables.push_back(lower(name.text));
            }
        } else if (t.kind == Token::AtAt) {
            Token name = lexer.Next();
            Scope itemScope = Session;
            if (name.kind == Token::Word && (name.text == "GLOBAL" || name.text == "SESSION" || name.text == "LOCAL")) {
                itemScope = name.text == "GLOBAL" ? Global : Session;
                lexer.Next();  // the dot
                name = lexer.Next();
            }
            if (itemScope == Session && name.kind == Token::Word) {
                const std::string variable = lower(name.text);
                if (isCharacterSetVariable(variable)) addCharacterSet(targets);
                else if (!nextStatementOnly(variable)) targets.sessionVariables.push_back(variable);
            }
        } else if (t.kind == Token::Word || t.kind == Token::Quoted) {
            // PASSWORD and DEFAULT ROLE change the account, not the session.
            if (scope == Session && t.text != "PASSWORD" && t.text != "DEFAULT") {
                const std::string variable = lower(t.text);
                if (isCharacterSetVariable(variable)) addCharacterSet(targets);
                else if (!nextStatementOnly(variable)) targets.sessionVariables.push_back(variable);
            }
        }
        more = SkipToNextItem(lexer);
    }
    return targets;
}

SessionState::Outcome SessionState::Remember(MYSQL* handle, const Targets& targets) {
    // One query reads every value: each system variable, and each user variable with its
    // character set and collation, so that the restored value compares as the original did.
    std::string query = "SELECT @@SESSION.character_set_client, @@SESSION.character_set_connection, "
                        "@@SESSION.character_set_results";
    std::vector<std::string> variables;
    for (const std::string& name : targets.sessionVariables) {
        if (!plainName(name)) continue;  // not a variable the server could have set
        variables.push_back(name);
        query += ", @@SESSION." + name;
    }
    for (const std::string& name : targets.userVariables)
        query += ", @" + backquoted(name) + ", CHARSET(@" + backquoted(name) + "), COLLATION(@" + backquoted(name) + ")";
    if (targets.role) query += ", CURRENT_ROLE()";
    // The explicit limit overrides the application's sql_select_limit, which may be 0.
    query += " LIMIT 1";

    if (mysql_real_query(handle, query.data(), static_cast<unsigned long>(query.size())) != 0) return Outcome::ConnectionFailed;
    MYSQL_RES* result = mysql_store_result(handle);
    if (!result) return Outcome::ConnectionFailed;
    MYSQL_ROW row = mysql_fetch_row(result);
    if (!row) {
        mysql_free_result(result);
        return Outcome::ConnectionFailed;
    }
    const unsigned long* lengths = mysql_fetch_lengths(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    for (unsigned int i = 0; i < 3; ++i) {
        if (!row[i] || std::strcmp(row[i], "utf8mb4") != 0) {
            mysql_free_result(result);
            return Outcome::CharacterSetChanged;
        }
    }
    unsigned int column = 3;
    for (const std::string& name : variables) {
        assignments_["@@" + name] =
            "SESSION " + name + " = " + literal(row[column], lengths[column], fields[column].type, nullptr, nullptr);
        ++column;
    }
    for (const std::string& name : targets.userVariables) {
        assignments_["@" + name] = "@" + backquoted(name) + " = " +
                                   literal(row[column], lengths[column], fields[column].type, row[column + 1], row[column + 2]);
        column += 3;
    }
    if (targets.role) role_ = row[column] ? backquoted(row[column]) : std::string("NONE");
    mysql_free_result(result);
    return Outcome::Remembered;
}

std::vector<std::string> SessionState::RestoreStatements() const {
    std::vector<std::string> out;
    if (!role_.empty()) out.push_back("SET ROLE " + role_);
    if (assignments_.empty()) return out;
    std::string set = "SET ";
    bool first = true;
    for (const auto& item : assignments_) {
        if (!first) set += ", ";
        first = false;
        set += item.second;
    }
    out.push_back(set);
    return out;
}
