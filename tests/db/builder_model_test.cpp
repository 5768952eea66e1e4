// A randomized test of the condition builder, ASUpdater and ASDeleter against a model: random
// conditions (comparisons with numbers, typed values and texts, BETWEEN, LIKE, null tests,
// AND, OR and NOT) over columns holding nulls, extreme numbers and awkward texts select,
// change and delete exactly the rows the model's three-valued logic says, and nothing else.
//
// SQLREL_MODEL_SEED (a number) and SQLREL_MODEL_STEPS set a longer run; by default a fixed
// seed runs a few hundred steps. The seed and the counts of what ran are printed.

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basert/Double.h"
#include "basert/Int.h"
#include "basert/Int64.h"
#include "basert/Str.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASExpression.h"
#include "sqlrel/expr/ASSetter.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/query/ASDeleter.h"
#include "sqlrel/query/ASUpdater.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASVStr.h"
#include "support/TestDb.h"

namespace {

// SQL's truth values.
enum class Tri { False, True, Unknown };

// Negation in three-valued logic: True and False swap, and Unknown stays Unknown.
Tri Not(Tri a) {
    return a == Tri::Unknown ? a : (a == Tri::True ? Tri::False : Tri::True);
}
// A single False decides the result even beside Unknown, so And(False, Unknown) is False. Only two
// Trues give True, and every other pair gives Unknown.
Tri And(Tri a, Tri b) {
    if (a == Tri::False || b == Tri::False) return Tri::False;
    return a == Tri::True && b == Tri::True ? Tri::True : Tri::Unknown;
}
// Mirrors And: any True wins, so Or(True, Unknown) is True. Only two Falses give False, and the
// rest give Unknown.
Tri Or(Tri a, Tri b) {
    if (a == Tri::True || b == Tri::True) return Tri::True;
    return a == Tri::False && b == Tri::False ? Tri::False : Tri::Unknown;
}

// One table row as the model holds it, keyed by its k in Model. A nullopt stands for SQL NULL in
// the matching nullable column.
struct Row {
    std::optional<int> i;
    std::optional<std::string> s;
    std::optional<long long> big;
    std::optional<double> d;
};
using Model = std::map<int, Row>;

// Comparison operators by index: ==, !=, <, >, <=, >=.
const char* const kOperators[] = {"==", "!=", "<", ">", "<=", ">="};

// Reads one comparison the way SQL does: a NULL column gives Unknown. Otherwise op picks one of
// the six results in kOperators order, so op 2 with column 3 and value 7 gives True.
template <class T>
Tri Compare(int op, const std::optional<T>& column, const T& value) {
    if (!column) return Tri::Unknown;
    const T& c = *column;
    // All six results are computed and op only indexes them, so op must lie in 0..5.
    const bool r[] = {c == value, c != value, c<value, c> value, c <= value, c >= value};
    return r[op] ? Tri::True : Tri::False;
}

// Builds the library condition for the same op index that Compare uses, keeping the SQL side and
// the model side paired. Any op other than 0..4 falls through to >=.
template <class V>
ASComparison Apply(int op, const ASAttribute& a, const V& v) {
    switch (op) {
        case 0:
            return a == v;
        case 1:
            return a != v;
        case 2:
            return a < v;
        case 3:
            return a > v;
        case 4:
            return a <= v;
        default:
            return a >= v;
    }
}

// Code points of a UTF-8 text (the column's collation compares and matches characters).
std::vector<std::string> Characters(const std::string& text) {
    // The lead byte alone gives each character's length: below 0x80 one byte, below 0xE0 two,
    // below 0xF0 three, else four. A four-byte character thus becomes one element.
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

// LIKE with an escape character, character by character.
bool Like(const std::vector<std::string>& text, std::size_t t, const std::vector<std::string>& pattern,
          std::size_t p, const std::string& escape) {
    // Recursive matcher over text position t and pattern position p. A used-up pattern matches
    // only a used-up text.
    if (p == pattern.size()) return t == text.size();
    // An escape followed by another pattern character matches that character literally. For
    // example, "100!%" with escape "!" matches only "100%". An escape in the last position falls
    // through and is treated as an ordinary character.
    if (pattern[p] == escape && p + 1 < pattern.size())
        return t < text.size() && text[t] == pattern[p + 1] && Like(text, t + 1, pattern, p + 2, escape);
    // Tries every split point from t to the end, including the empty one, so "%" matches "" as
    // well.
    if (pattern[p] == "%") {
        for (std::size_t k = t; k <= text.size(); ++k)
            if (Like(text, k, pattern, p + 1, escape)) return true;
        return false;
    }
    // Both _ and a literal character need one remaining element. Since the elements are code
    // points, _ consumes a whole multi-byte character.
    if (t == text.size()) return false;
    if (pattern[p] != "_" && pattern[p] != text[t]) return false;
    return Like(text, t + 1, pattern, p + 1, escape);
}

// Value pools for the rows and for the conditions. The nullopt entries put NULLs into the table,
// and the rest include each type's extremes.
const std::optional<int> kInts[] = {std::nullopt, 0, -1, 1, 7, INT_MAX, INT_MIN, INT_MIN + 1};
const std::optional<std::string> kTexts[] = {std::nullopt,
                                             "",
                                             "a",
                                             "A",
                                             "O'Brien",
                                             "back\\slash",
                                             "100%",
                                             "1000",
                                             "a_b",
                                             "axb",
                                             "x' OR '1'='1",
                                             "\"q\"",
                                             "\xF0\x9F\x98\x80",
                                             "\xE6\x97\xA5\xE6\x9C\xAC"};
const std::optional<long long> kBigs[] = {
    std::nullopt, 0, -5, LLONG_MAX, LLONG_MIN, LLONG_MAX - 1, 9007199254740993LL, 9007199254740992LL};
const std::optional<double> kDoubles[] = {
    std::nullopt, 0.0, -1.5, 0.1, 1e300, -1e300, 4.9406564584124654e-324, DBL_MAX, 2.5e16};
// An escape of '\0' hands the library no escape character, and the model then treats backslash as
// the escape.
struct Pattern {
    const char* text;
    char escape;
};
const Pattern kPatterns[] = {{"a%", '\0'},   {"%'%", '\0'}, {"100!%", '!'},          {"a\\_b", '\0'},
                             {"_", '\0'},    {"%", '\0'},   {"a_b", '\0'},           {"%\\\\%", '\0'},
                             {"O''%", '\''}, {"1%", '\0'},  {"_\xE6\x9C\xAC", '\0'}, {"\"%", '\0'}};

// Uniform over all N entries of the pool, both ends included.
template <class T, std::size_t N>
const T& Pick(std::mt19937& random, const T (&pool)[N]) {
    return pool[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
}

// A condition and the model's reading of it.
struct Condition {
    // The condition as the library builds it, which Select, Update and Delete pass to Where.
    ASComparison sql;
    // The model's truth value for one row. It is kept beside sql so that both sides are built from
    // the same random choices.
    std::function<Tri(const Row&)> eval;
    // Readable form printed with each failure.
    std::string what;
};

class BuilderModel {
  public:
    // Each attribute is bound to its fetch variable in t_. The table takes the rows as 16 random
    // ones under keys 1..16, written by Reload. AutoCommit is set on, since TableAgrees and Reload
    // work through the separate db_ connection.
    explicit BuilderModel(unsigned seed) : random_(seed) {
        t_.AddColumn(k_, vk_);
        t_.AddColumn(i_, vi_);
        t_.AddColumn(s_, vs_);
        t_.AddColumn(big_, vbig_);
        t_.AddColumn(d_, vd_);
        std::map<std::string, std::string> p = testdb::testParameters();
        p["AutoCommit"] = "on";
        session_ = std::make_unique<ASSession>(p, 0, false);
        for (int k = 1; k <= 16; ++k)
            model_[k] = Row{Pick(random_, kInts), Pick(random_, kTexts), Pick(random_, kBigs),
                            Pick(random_, kDoubles)};
        Reload();
    }

    // Runs the steps; false (with a failure reported) at the first disagreement.
    bool Run(long steps, std::map<std::string, long>& counts) {
        // step_ is a member so that Where() can name the failing step.
        for (step_ = 0; step_ < steps; ++step_) {
            const Condition c = Make(3);
            // A draw of 0..5 selects (six in ten), 6..7 updates and 8..9 deletes.
            const int kind = std::uniform_int_distribution<int>(0, 9)(random_);
            if (kind < 6) {
                ++counts["select"];
                if (!Select(c)) return false;
            } else if (kind < 8) {
                ++counts["update"];
                if (!Update(c)) return false;
            } else {
                ++counts["delete"];
                if (!Delete(c)) return false;
                // When fewer than 8 rows remain, fresh random rows fill only the missing keys
                // among 1..16. The whole table is then rewritten.
                if (model_.size() < 8) {
                    for (int k = 1; k <= 16; ++k)
                        if (!model_.count(k))
                            model_[k] = Row{Pick(random_, kInts), Pick(random_, kTexts), Pick(random_, kBigs),
                                            Pick(random_, kDoubles)};
                    Reload();
                }
            }
        }
        return true;
    }

  private:
    // With depth above 0 the kinds reach 13 (NOT), 14 (AND) and 15 (OR). At depth 0 only the leaf
    // kinds 0..12 are drawn, so a condition from Run nests at most three levels.
    Condition Make(int depth) {
        const int kind = std::uniform_int_distribution<int>(0, depth > 0 ? 15 : 12)(random_);
        // op is drawn for every kind, though kinds 3, 4, 6, 8, 9 and 13 upward ignore it.
        const int op = std::uniform_int_distribution<int>(0, 5)(random_);
        switch (kind) {
            case 0: {
                // A plain int cannot be NULL, so nullopt becomes 0.
                const int n = Pick(random_, kInts).value_or(0);
                return {Apply(op, i_, n), [op, n](const Row& r) { return Compare(op, r.i, n); },
                        std::string("i ") + kOperators[op] + " int " + std::to_string(n)};
            }
            case 1: {
                // A typed value: null is written IS NULL, IS NOT NULL or a condition never true.
                auto v = std::make_shared<ASInt>();
                const std::optional<int> n = Pick(random_, kInts);
                // v stays as constructed when the pick is nullopt or equals Int::null_value.
                // Whether it is null is then read back from IsNull instead of being assumed.
                if (n && *n != Int::null_value) *v = Int(*n);
                const bool null = v->IsNull();
                const int value = null ? 0 : int(*v);
                return {
                    Apply(op, i_, static_cast<const basic_type&>(*v)),
                    [op, null, value](const Row& r) {
                        if (!null) return Compare(op, r.i, value);
                        // For example, op 0 against a row whose i is NULL gives True, since ==
                        // with a null value acts as IS NULL.
                        if (op == 0) return r.i ? Tri::False : Tri::True;
                        if (op == 1) return r.i ? Tri::True : Tri::False;
                        return Tri::False;
                    },
                    std::string("i ") + kOperators[op] + " value " + (null ? "null" : std::to_string(value))};
            }
            case 2: {
                // A plain text cannot be NULL, so nullopt becomes "a".
                const std::string text = Pick(random_, kTexts).value_or("a");
                return {Apply(op, s_, text.c_str()),
                        [op, text](const Row& r) { return Compare(op, r.s, text); },
                        std::string("s ") + kOperators[op] + " text " + text};
            }
            case 3: {
                const Pattern p = Pick(random_, kPatterns);
                const bool negate = std::uniform_int_distribution<int>(0, 1)(random_) == 1;
                const std::vector<std::string> pattern = Characters(p.text);
                // With no escape the model uses backslash. For example, pattern "a\_b" (a,
                // backslash, underscore, b) then matches "a_b" but not "axb".
                const std::string escape(1, p.escape ? p.escape : '\\');
                return {negate ? s_.NotLike(p.text, p.escape) : s_.Like(p.text, p.escape),
                        [pattern, escape, negate](const Row& r) {
                            // A NULL text gives Unknown for both LIKE and NOT LIKE, so neither one
                            // selects it.
                            if (!r.s) return Tri::Unknown;
                            const bool m = Like(Characters(*r.s), 0, pattern, 0, escape);
                            // The match is flipped when negated: a match under NOT LIKE gives
                            // False.
                            return m != negate ? Tri::True : Tri::False;
                        },
                        std::string(negate ? "s not like " : "s like ") + p.text + " escape " + escape};
            }
            case 4: {
                const bool null = std::uniform_int_distribution<int>(0, 1)(random_) == 1;
                return {null ? s_.IsNull() : s_.IsNotNull(),
                        [null](const Row& r) { return r.s.has_value() == null ? Tri::False : Tri::True; },
                        null ? "s is null" : "s is not null"};
            }
            case 5: {
                auto v = std::make_shared<ASInt64>();
                const std::optional<long long> n = Pick(random_, kBigs);
                // A null pick calls SetNull, and the model then uses the same null rules as case
                // 1.
                if (n) {
                    *v = Int64(*n);
                } else {
                    v->SetNull();
                }
                return {Apply(op, big_, static_cast<const basic_type&>(*v)),
                        [op, n](const Row& r) {
                            if (n) return Compare(op, r.big, *n);
                            if (op == 0) return r.big ? Tri::False : Tri::True;
                            if (op == 1) return r.big ? Tri::True : Tri::False;
                            return Tri::False;
                        },
                        std::string("big ") + kOperators[op] + " value " + (n ? std::to_string(*n) : "null")};
            }
            case 6: {
                // Typed bounds are quoted; a null bound is NULL.
                ASInt64 lo, hi;
                const std::optional<long long> l = Pick(random_, kBigs), h = Pick(random_, kBigs);
                if (l)
                    lo = Int64(*l);
                else
                    lo.SetNull();
                if (h)
                    hi = Int64(*h);
                else
                    hi.SetNull();
                return {big_.Between(lo, hi),
                        [l, h](const Row& r) {
                            // The bounds are read as big >= low (op 5) and big <= high (op 4). A
                            // null bound gives Unknown, so the row is never selected. Under NOT,
                            // though, And(Unknown, False) is False and turns True; for example, l
                            // NULL with big above h.
                            const Tri low = l ? Compare(5, r.big, *l) : Tri::Unknown;
                            const Tri high = h ? Compare(4, r.big, *h) : Tri::Unknown;
                            return And(low, high);
                        },
                        "big between " + (l ? std::to_string(*l) : "null") + " and " +
                            (h ? std::to_string(*h) : "null")};
            }
            case 7: {
                // nullopt becomes 0.0.
                const double x = Pick(random_, kDoubles).value_or(0.0);
                return {Apply(op, d_, x), [op, x](const Row& r) { return Compare(op, r.d, x); },
                        std::string("d ") + kOperators[op] + " double " + Str::formatDouble(x)};
            }
            case 8: {
                // Null picks become -1 and 1. The bounds may come out reversed, such as lo 7 and
                // hi 0, and then no row satisfies both comparisons.
                const int lo = Pick(random_, kInts).value_or(-1), hi = Pick(random_, kInts).value_or(1);
                return {i_.Between(lo, hi),
                        [lo, hi](const Row& r) { return And(Compare(5, r.i, lo), Compare(4, r.i, hi)); },
                        "i between " + std::to_string(lo) + " and " + std::to_string(hi)};
            }
            case 9: {
                const double lo = Pick(random_, kDoubles).value_or(-1.0),
                             hi = Pick(random_, kDoubles).value_or(1.0);
                return {d_.Between(lo, hi),
                        [lo, hi](const Row& r) { return And(Compare(5, r.d, lo), Compare(4, r.d, hi)); },
                        "d between " + Str::formatDouble(lo) + " and " + Str::formatDouble(hi)};
            }
            case 10: {
                auto v = std::make_shared<ASDouble>();
                // nullopt is replaced by 2.5e16, so this typed double is never null.
                const double x = Pick(random_, kDoubles).value_or(2.5e16);
                *v = Double(x);
                return {Apply(op, d_, static_cast<const basic_type&>(*v)),
                        [op, x](const Row& r) { return Compare(op, r.d, x); },
                        std::string("d ") + kOperators[op] + " value " + Str::formatDouble(x)};
            }
            case 11: {
                // The width 40 matches the VARCHAR(40) column. A null pick leaves v unassigned,
                // and the model reads it with the null rules below.
                auto v = std::make_shared<ASVStr>(40);
                const std::optional<std::string> text = Pick(random_, kTexts);
                if (text) *v = text->c_str();
                return {Apply(op, s_, static_cast<const basic_type&>(*v)),
                        [op, text](const Row& r) {
                            if (text) return Compare(op, r.s, *text);
                            if (op == 0) return r.s ? Tri::False : Tri::True;
                            if (op == 1) return r.s ? Tri::True : Tri::False;
                            return Tri::False;
                        },
                        std::string("s ") + kOperators[op] + " value " + text.value_or("null")};
            }
            case 12: {
                const int n = Pick(random_, kInts).value_or(0);
                // An int compared against the BIGINT column. The model widens the value to long
                // long to compare it.
                return {Apply(op, big_, n),
                        [op, n](const Row& r) { return Compare(op, r.big, static_cast<long long>(n)); },
                        std::string("big ") + kOperators[op] + " int " + std::to_string(n)};
            }
            case 13: {
                // Not keeps Unknown, so NOT does not select rows where the inner condition was
                // Unknown.
                const Condition c = Make(depth - 1);
                return {!c.sql, [e = c.eval](const Row& r) { return Not(e(r)); }, "not (" + c.what + ")"};
            }
            default: {
                Condition a = Make(depth - 1);
                const Condition b = Make(depth - 1);
                // Kind 14 combines the two halves with AND, and kind 15 with OR.
                const bool both = kind == 14;
                ASComparison sql = a.sql;
                if (both) {
                    sql&& b.sql;
                } else {
                    sql || b.sql;
                }
                return {sql,
                        [both, x = a.eval, y = b.eval](const Row& r) {
                            return both ? And(x(r), y(r)) : Or(x(r), y(r));
                        },
                        "(" + a.what + (both ? ") and (" : ") or (") + b.what + ")"};
            }
        }
    }

    // Only rows whose value is True count. False and Unknown are both left out, as in a WHERE
    // clause.
    std::set<int> Matching(const Condition& c) const {
        std::set<int> keys;
        for (const auto& [k, row] : model_)
            if (c.eval(row) == Tri::True) keys.insert(k);
        return keys;
    }

    // Projects only k. Each Fetch fills vk_, which is bound to k through t_, and the fetched keys
    // must equal the model's matching keys.
    bool Select(const Condition& c) {
        ASCursor cursor(session_.get());
        cursor.Project() << k_;
        cursor.Where(c.sql);
        std::set<int> keys;
        cursor.Open(0, 0);
        while (cursor.Fetch()) keys.insert(int(vk_));
        // A mismatch reports the step, the readable condition and the generated query text.
        EXPECT_EQ(keys, Matching(c)) << Where() << c.what << "\n" << c.sql.Query().str();
        return keys == Matching(c);
    }

    // Sets s and big, each possibly NULL, on the rows that match. The model's matches are taken
    // from the rows before the change, as the WHERE is applied to the old values.
    bool Update(const Condition& c) {
        const std::optional<std::string> text = Pick(random_, kTexts);
        const std::optional<long long> number = Pick(random_, kBigs);
        ASVStr newText(40);
        if (text) newText = text->c_str();
        ASInt64 newBig;
        if (number)
            newBig = Int64(*number);
        else
            newBig.SetNull();
        ASUpdater up(s_.Set(ASExpression(newText)));
        up << big_.Set(ASExpression(newBig));
        up.Where(c.sql);
        long long changed = 0;
        for (int k : Matching(c)) {
            Row& row = model_[k];
            // Only rows whose values actually differ are counted. A row already holding both new
            // values, including NULL with NULL, is expected to be left out of the affected count.
            if (row.s != text || row.big != number) ++changed;
            row.s = text;
            row.big = number;
        }
        const long long affected = up.Execute(session_.get());
        EXPECT_EQ(affected, changed) << Where() << c.what << "\n" << up.Query().str();
        return affected == changed && TableAgrees(c.what);
    }

    // The rows to remove are worked out before the model erases them and before Execute runs.
    bool Delete(const Condition& c) {
        ASDeleter del(t_);
        del.Where(c.sql);
        const std::set<int> gone = Matching(c);
        for (int k : gone) model_.erase(k);
        const long long affected = del.Execute(session_.get());
        EXPECT_EQ(affected, static_cast<long long>(gone.size())) << Where() << c.what << "\n"
                                                                 << del.Query().str();
        return affected == static_cast<long long>(gone.size()) && TableAgrees(c.what);
    }

    // The table holds the model's rows: keys, texts (as bytes) and 64-bit numbers.
    bool TableAgrees(const std::string& what) {
        std::vector<std::string> table, model;
        for (const auto& row : db_.rows("SELECT k, HEX(s), big FROM `" + table_.name() + "` ORDER BY k"))
            table.push_back(*row[0] + "|" + row[1].value_or("NULL") + "|" + row[2].value_or("NULL"));
        for (const auto& [k, row] : model_) {
            std::string hex;
            // Builds the same uppercase hex, so "a" gives "61". An empty text gives an empty hex
            // string, and row.s tells it apart from NULL.
            for (unsigned char ch : row.s.value_or("")) {
                static const char digits[] = "0123456789ABCDEF";
                hex += digits[ch >> 4];
                hex += digits[ch & 15];
            }
            model.push_back(std::to_string(k) + "|" + (row.s ? hex : "NULL") + "|" +
                            (row.big ? std::to_string(*row.big) : "NULL"));
        }
        EXPECT_EQ(table, model) << Where() << what;
        return table == model;
    }

    // Clears the table and inserts every model row. Texts go in as X'..' hex literals, so quotes,
    // backslashes and multi-byte characters arrive byte for byte. VALUES has no column list and
    // relies on the order k, i, s, big, d.
    void Reload() {
        db_.query("DELETE FROM `" + table_.name() + "`");
        for (const auto& [k, row] : model_) {
            std::string values = std::to_string(k) + ", " + (row.i ? std::to_string(*row.i) : "NULL") + ", ";
            if (row.s) {
                values += "X'";
                for (unsigned char ch : *row.s) {
                    static const char digits[] = "0123456789ABCDEF";
                    values += digits[ch >> 4];
                    values += digits[ch & 15];
                }
                values += "'";
            } else {
                values += "NULL";
            }
            values += ", " + (row.big ? std::to_string(*row.big) : std::string("NULL")) + ", " +
                      (row.d ? Str::formatDouble(*row.d) : std::string("NULL"));
            db_.query("INSERT INTO `" + table_.name() + "` VALUES (" + values + ")");
        }
    }

    // Prefix for failure messages, naming the step.
    std::string Where() const { return "step " + std::to_string(step_) + ": "; }

    // random_ is declared first, so it is seeded before the constructor body draws the rows.
    std::mt19937 random_;
    testdb::Connection db_;
    // Texts compared by their characters' code points, as the model compares their bytes.
    testdb::TempTable table_{
        "k INT PRIMARY KEY, i INT, s VARCHAR(40) COLLATE utf8mb4_bin, big BIGINT, d DOUBLE",
        "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"};
    std::unique_ptr<ASSession> session_;
    // t_ is built from table_.name(), so table_ must be declared above it.
    ASDomain t_{Str(table_.name()), Str("")};
    // Fetch targets bound to the columns by AddColumn.
    ASInt vk_, vi_;
    ASVStr vs_{40};
    ASInt64 vbig_;
    ASDouble vd_;
    ASAttribute k_{Str("k")}, i_{Str("i")}, s_{Str("s")}, big_{Str("big")}, d_{Str("d")};
    Model model_;
    long step_ = 0;
};

// An unset or empty variable gives the fallback. strtoul turns text that is not a number into 0.
unsigned long SettingOr(const char* name, unsigned long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoul(text, nullptr, 10) : fallback;
}

}  // namespace

// The seed and the counts per kind are printed so that a run can be repeated by setting
// SQLREL_MODEL_SEED. The map prints the counts in key order: delete, select, update.
TEST(BuilderModel, ConditionsSelectChangeAndDeleteTheModelsRows) {
    const unsigned seed = static_cast<unsigned>(SettingOr("SQLREL_MODEL_SEED", 20261215));
    const long steps = static_cast<long>(SettingOr("SQLREL_MODEL_STEPS", 400));
    std::map<std::string, long> counts;
    BuilderModel model(seed);
    model.Run(steps, counts);
    std::printf("builder model seed %u:", seed);
    for (const auto& [what, n] : counts) std::printf(" %s %ld", what.c_str(), n);
    std::printf("\n");
}
