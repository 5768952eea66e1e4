// A randomized test of a record cache and the record statements against a model, a std::map
// of key to values: random inserts, updates, deletes, reads by key and by position, whole-table
// loads, cursor walks, caching switched off and on, transactions committed, rolled back (also to
// a savepoint), lost, and committed by a statement as a side effect, in autocommit and outside
// it, over integer, text, composite and auto-increment keys (negative, extreme and null keys
// among them). After every step the cache, the model and the table agree.
//
// SQLREL_MODEL_SEED (a number) and SQLREL_MODEL_SECONDS (the whole run, shared by the four key
// kinds in and outside autocommit) set a longer run; by default a fixed seed runs for a few
// seconds. The counts of what ran are printed.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "basert/AException.h"
#include "sqlrel/cache/ASCache.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASVStr.h"
#include "support/TestDb.h"

namespace {

enum class KeyKind { Integer, Text, Composite, AutoIncrement };

// Gives the word a kind is called by in failure messages and in the printed report; the empty text
// after the switch is reached only for a value outside the four enumerators.
const char* KindName(KeyKind k) {
    switch (k) {
        case KeyKind::Integer:
            return "integer";
        case KeyKind::Text:
            return "text";
        case KeyKind::Composite:
            return "composite";
        case KeyKind::AutoIncrement:
            return "auto-increment";
    }
    return "";
}

// Key column texts as the server shows them; a row's other columns, absent for NULL.
using Key = std::vector<std::string>;
// The non-key columns of one row, with an empty optional standing for SQL NULL, so equality tells
// a NULL name from an empty one.
struct RowValues {
    std::optional<std::string> name;
    std::optional<int> qty;
    bool operator==(const RowValues& o) const { return name == o.name && qty == o.qty; }
};
using Model = std::map<Key, RowValues>;

// Quotes each key part and separates them with commas, e.g. {"-1", "a"} gives ('-1', 'a'); the
// separator test works because s holds only "(" before the first part and at least "(''" after it.
std::string Describe(const Key& key) {
    std::string s = "(";
    for (const std::string& part : key) s += (s.size() > 1 ? ", '" : "'") + part + "'";
    return s + ")";
}

// Gives, e.g., "name 'apple', qty 42", or "name NULL, qty NULL" when both are absent.
std::string Describe(const RowValues& v) {
    return "name " + (v.name ? "'" + *v.name + "'" : std::string("NULL")) + ", qty " +
           (v.qty ? std::to_string(*v.qty) : std::string("NULL"));
}

// The record of every kind: the key columns the kind has, then name and qty.
class Record : public ASCache {
  public:
    // Binds attributes to value members in column order: the kind's key columns first, then name
    // and qty. The auto-increment kind keeps its key in the 64-bit member wide; members not added
    // for a kind take no part in the record.
    Record(ASSession* s, const std::string& table, KeyKind kind)
        : ASDomain(Str(table.c_str()), Str("Model")), ASSimpleCache(s, 0), ASCache(s, 0), kind_(kind) {
        // Only the auto-increment kind adds the AutoIncrement flag, so that kind's inserts can
        // leave the key null.
        const int keyFlags = ASAttribute::Key | (kind == KeyKind::AutoIncrement ? ASAttribute::AutoIncrement : 0);
        aId = ASAttribute(Str("id"), Str(""), 0, keyFlags);
        aCode = ASAttribute(Str("code"), Str(""), 0, ASAttribute::Key);
        switch (kind) {
            case KeyKind::Integer:
                AddColumn(aId, id);
                break;
            case KeyKind::Text:
                AddColumn(aCode, code);
                break;
            case KeyKind::Composite:
                AddColumn(aId, id);
                AddColumn(aCode, code);
                break;
            case KeyKind::AutoIncrement:
                AddColumn(aId, wide);
                break;
        }
        AddColumn(aName, name);
        AddColumn(aQty, qty);
    }

    // The key must have one part, or two for Composite (id first, then code). Integer parts go
    // through atoi and the auto-increment part through atoll, so "9223372036854775807" fits only
    // the latter.
    void SetKey(const Key& key) {
        switch (kind_) {
            case KeyKind::Integer:
                id = Int(std::atoi(key[0].c_str()));
                break;
            case KeyKind::Text:
                code = key[0].c_str();
                break;
            case KeyKind::Composite:
                id = Int(std::atoi(key[0].c_str()));
                code = key[1].c_str();
                break;
            case KeyKind::AutoIncrement:
                wide = Int64(std::atoll(key[0].c_str()));
                break;
        }
    }
    // Reads the key back in the same shape and order as SetKey takes it. Numbers come out of
    // to_string, so a read-back key equals a model key only when that key's text is canonical, as
    // every generated one is ("-1", never "01").
    Key GetKey() const {
        switch (kind_) {
            case KeyKind::Integer:
                return {std::to_string(int(id))};
            case KeyKind::Text:
                return {code.str()};
            case KeyKind::Composite:
                return {std::to_string(int(id)), code.str()};
            case KeyKind::AutoIncrement:
                return {std::to_string(static_cast<long long>(wide))};
        }
        return {};
    }
    // A missing name sets the attribute null; a missing qty is written as Int::null_value.
    void SetValues(const RowValues& v) {
        if (v.name) {
            name = v.name->c_str();
        } else {
            name.SetNull();
        }
        qty = Int(v.qty ? *v.qty : Int::null_value);
    }
    // Null attributes leave the matching optional empty, so the result compares directly with
    // model values.
    RowValues GetValues() const {
        RowValues v;
        if (!name.IsNull()) v.name = name.str();
        if (!qty.IsNull()) v.qty = int(qty);
        return v;
    }
    // Walks every attribute the record has, key included; the test takes "all null" to mean the
    // cache found no row.
    bool AllNull() const {
        for (const ASAttribute* a : static_cast<const ASDomain&>(*this))
            if (!a->Data()->IsNull()) return false;
        return true;
    }

    ASInt id;
    ASVStr code{40};
    ASInt64 wide;
    ASVStr name{20};
    ASInt qty;
    // Assigned in the constructor rather than initialized here because the id flags depend on the
    // kind.
    ASAttribute aId, aCode;
    ASAttribute aName{Str("name")}, aQty{Str("qty")};

  private:
    KeyKind kind_;
};

// The text key uses a binary collation, so keys differing only in case or accents stay distinct
// rows, as they are distinct entries in the model's std::map.
std::string Columns(KeyKind kind) {
    const std::string text = "code VARCHAR(40) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL";
    const std::string values = ", name VARCHAR(20) NULL, qty INT NULL";
    switch (kind) {
        case KeyKind::Integer:
            return "id INT PRIMARY KEY" + values;
        case KeyKind::Text:
            return text + " PRIMARY KEY" + values;
        case KeyKind::Composite:
            return "id INT NOT NULL, " + text + values + ", PRIMARY KEY (id, code)";
        case KeyKind::AutoIncrement:
            return "id BIGINT AUTO_INCREMENT PRIMARY KEY" + values;
    }
    return "";
}

// Lists the key columns in the order GetKey returns them, so Verify's row[0] and row[1] line up
// with the key parts.
std::string KeyColumns(KeyKind kind) {
    return kind == KeyKind::Text ? "code" : kind == KeyKind::Composite ? "id, code" : "id";
}

// What ran, for the report.
struct Counts {
    // A std::map, so the report lists steps alphabetically, e.g. "delete 3, get 12, checks 40".
    std::map<std::string, long> steps;
    long checks = 0;
    void Add(const std::string& what) { ++steps[what]; }
    std::string Text() const {
        std::ostringstream o;
        for (const auto& s : steps) o << s.first << " " << s.second << ", ";
        o << "checks " << checks;
        return o.str();
    }
};

// Drives one key kind in one autocommit setting: Step makes a random change or read through cache_
// (or view_ and the session) and mirrors its expected effect in model_, committed_ and savepoint_,
// and Verify then compares the table and the cache with them. The records depend on the session
// and the table, so member order matters.
class ModelRun {
  public:
    // Members are initialized in declaration order, so table_ and session_ exist before cache_ and
    // view_ take session_.get() and table_.name(). Outside autocommit a transaction is open from
    // the start, hence inTransaction_ begins as !autoCommit.
    ModelRun(KeyKind kind, unsigned seed, bool autoCommit)
        : kind_(kind),
          autoCommit_(autoCommit),
          random_(seed),
          table_(Columns(kind)),
          session_(Open(autoCommit)),
          cache_(session_.get(), table_.name(), kind),
          view_(session_.get(), table_.name(), kind),
          inTransaction_(!autoCommit) {}
    // The destructor body runs before any member is destroyed, so db_ and table_ are still alive
    // here.
    ~ModelRun() {
        // The view a statement that commits made.
        db_.query("DROP VIEW IF EXISTS `" + table_.name() + "_v`");
    }

    // Runs steps until the time is up; false at the first disagreement (reported).
    bool Run(std::chrono::steady_clock::time_point until, Counts& counts) {
        // step_ is a member so that Where() can name the step; HasFailure covers the whole test,
        // so the loop stops at the first expectation that failed.
        for (step_ = 0; std::chrono::steady_clock::now() < until; ++step_) {
            Step(counts);
            if (::testing::Test::HasFailure()) return false;
            Verify(counts);
            if (::testing::Test::HasFailure()) return false;
        }
        return true;
    }

  private:
    static std::unique_ptr<ASSession> Open(bool autoCommit) {
        auto params = testdb::testParameters();
        params["AutoCommit"] = autoCommit ? "on" : "off";
        params["EmulateSequences"] = "no";
        return std::make_unique<ASSession>(params, 0, false);
    }

    // Uniform over 0 to n-1, so n must be at least 1; Chance(30) is true for 30 of the 100 values.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool Chance(int percent) { return Pick(100) < percent; }

    // 30% of keys sit at or near the int limits; the rest, Pick(24) - 4, fall in -4 to 19, so keys
    // recur and inserts meet duplicates.
    std::string IntegerKey() {
        static const int extremes[] = {-2147483647, -1000000, -1, 0, 1, 2147483646, 2147483647};
        if (Chance(30)) return std::to_string(extremes[Pick(7)]);
        return std::to_string(Pick(24) - 4);
    }
    // Texts with quotes, a backslash, escaped non-ASCII bytes, a blank and LIKE wildcard
    // characters; the 12 passed to Pick must match the array length.
    std::string TextKey() {
        static const char* const texts[] = {"", "a", "b", "O'Neil", "back\\slash", "M\xc3\xbcller", "\xf0\x9f\x98\x80",
                                            "a b", "Z", "zz", "x%_", "\"q\""};
        return texts[Pick(12)];
    }
    // Composite ids range over -1 to 2. For auto-increment keys, model_.rbegin() is the greatest
    // key by string order, not by number: with "9" and "10" held, last is 9 and the pick is 10 to
    // 12, which may already exist.
    Key AnyKey() {
        switch (kind_) {
            case KeyKind::Integer:
                return {IntegerKey()};
            case KeyKind::Text:
                return {TextKey()};
            case KeyKind::Composite:
                return {std::to_string(Pick(4) - 1), TextKey()};
            case KeyKind::AutoIncrement: {
                // A key the server gave, or one it has not given (yet).
                if (!model_.empty() && Chance(70)) return std::next(model_.begin(), Pick(int(model_.size())))->first;
                static const char* const others[] = {"0", "-1", "9223372036854775807", "2147483648"};
                if (Chance(50)) return {others[Pick(4)]};
                const long long last = model_.empty() ? 0 : std::atoll(model_.rbegin()->first[0].c_str());
                return {std::to_string(last + 1 + Pick(3))};
            }
        }
        return {};
    }
    // Each value is null 15% of the time; names include a trailing blank, an empty text and a
    // 20-character text, and quantities include the int limits.
    RowValues AnyValues() {
        static const char* const names[] = {"apple", "O'Brien", "trail ", "", "M\xc3\xbcller", "\\", "12345678901234567890"};
        static const int quantities[] = {0, 1, -1, 2147483647, -2147483647, 42};
        RowValues v;
        if (!Chance(15)) v.name = names[Pick(7)];
        if (!Chance(15)) v.qty = quantities[Pick(6)];
        return v;
    }

    // Whether a call threw an AException.
    template <class F>
    bool Throws(F f) {
        // Only an AException counts; any other exception propagates and ends the test.
        try {
            f();
        } catch (const AException&) {
            return true;
        }
        return false;
    }

    void Step(Counts& counts) {
        Record& c = cache_;
        // Bands of op: get 0–21, insert 22–39, put 40–55, delete 56–65, get by position 66–69,
        // prefetch 70–71, select 72–74, null key 75–76, cache switch 77–79, clear 80, read-only
        // gets 81–82, begin 83–85, commit 86–89, rollback 90–93, savepoint 94–96, implicit commit
        // 97, lost transaction 98–99.
        const int op = Pick(100);
        if (op < 22) {
            counts.Add("get");
            const Key key = AnyKey();
            // Nulling first keeps the previous step's values out of the lookup and lets AllNull
            // detect a miss.
            c.SetNull();
            c.SetKey(key);
            c.Get(-1);
            auto known = model_.find(key);
            if (known == model_.end()) {
                EXPECT_TRUE(c.AllNull()) << Where() << "Get of absent " << Describe(key);
            } else {
                EXPECT_EQ(c.GetKey(), key) << Where();
                EXPECT_EQ(c.GetValues(), known->second)
                    << Where() << "Get " << Describe(key) << ": " << Describe(c.GetValues()) << " for "
                    << Describe(known->second);
            }
        } else if (op < 40) {
            counts.Add("insert");
            const RowValues v = AnyValues();
            c.SetNull();
            c.SetValues(v);
            // The key stays null so the server assigns it; Insert is expected to leave the new key
            // in the record, and it must not already be in the model.
            if (kind_ == KeyKind::AutoIncrement) {
                c.Insert();
                const Key key = c.GetKey();
                EXPECT_EQ(model_.count(key), 0u) << Where() << "a new key twice: " << Describe(key);
                model_[key] = v;
                return;
            }
            const Key key = AnyKey();
            c.SetKey(key);
            // Inserting a key the model holds must throw, and a new one must not; the model
            // changes only for a new key.
            const bool duplicate = model_.count(key) != 0;
            const bool thrown = Throws([&] { c.Insert(); });
            EXPECT_EQ(thrown, duplicate) << Where() << "Insert " << Describe(key);
            if (!duplicate) model_[key] = v;
        } else if (op < 56) {
            counts.Add("put");
            const Key key = AnyKey();
            const RowValues v = AnyValues();
            c.SetNull();
            c.SetKey(key);
            c.SetValues(v);
            // A Put of a key the table lacks is expected to change nothing, so the model is
            // updated only for a known key.
            c.Put();
            auto known = model_.find(key);
            if (known != model_.end()) known->second = v;
        } else if (op < 66) {
            counts.Add("delete");
            const Key key = AnyKey();
            c.SetNull();
            c.SetKey(key);
            // Deleting an absent key is expected to succeed quietly; erase of an absent key is
            // likewise a no-op.
            c.Delete();
            EXPECT_TRUE(c.AllNull()) << Where();
            model_.erase(key);
        } else if (op < 70) {
            counts.Add("get by position");
            const int size = c.Size();
            // Reaches size and size + 1, past the end, e.g. with size 3, i is 0 to 4, and 3 and 4
            // must leave the record all null.
            const int i = Pick(size + 2);
            c.Get(i);
            if (i >= size) {
                EXPECT_TRUE(c.AllNull()) << Where() << "Get(" << i << ") of " << size;
            }
            // Otherwise Verify compares every remembered record.
        } else if (op < 72) {
            counts.Add("prefetch");
            // PreFetch is expected to return the number of rows the table holds.
            EXPECT_EQ(c.PreFetch(), static_cast<int>(model_.size())) << Where();
        } else if (op < 75) {
            counts.Add("select");
            // The record statement on its own, into another record.
            const Key key = AnyKey();
            view_.SetNull();
            view_.SetKey(key);
            // Runs without the cache, so it checks the statement's own result: 0 rows for an
            // absent key, 1 for a present one.
            const std::int64_t found = session_->Select(view_);
            auto known = model_.find(key);
            EXPECT_EQ(found, known == model_.end() ? 0 : 1) << Where() << "Select " << Describe(key);
            if (known != model_.end()) {
                EXPECT_EQ(view_.GetValues(), known->second) << Where();
            }
        } else if (op < 77) {
            counts.Add("null key");
            c.SetNull();
            c.SetValues(AnyValues());
            // Chosen outside the lambda so each step tries exactly one of Get, Put or Delete with
            // the null key.
            const int which = Pick(3);
            EXPECT_TRUE(Throws([&] {
                if (which == 0) c.Get(-1);
                if (which == 1) c.Put();
                if (which == 2) c.Delete();
            })) << Where() << "an operation with a null key";
        } else if (op < 80) {
            if (c.IsCaching()) {
                counts.Add("cache off");
                c.CacheOff();
            } else {
                counts.Add("cache on");
                c.CacheOn();
            }
        } else if (op < 81) {
            counts.Add("clear");
            c.Clear();
        } else if (op < 83) {
            counts.Add("read-only gets");
            // Flips the flag; the model is unaffected, and Verify still compares every remembered
            // record.
            c.SetReadOnlyGets(!c.ReadOnlyGets());
        } else if (op < 86) {
            // Outside autocommit a transaction is always open: a new one commits it first.
            if (inTransaction_ && autoCommit_) return;
            counts.Add("begin");
            Str begin("START TRANSACTION");
            session_->Execute(begin);
            committed_ = model_;
            savepoint_.reset();
            inTransaction_ = true;
        } else if (op < 90) {
            if (!inTransaction_) return;
            counts.Add("commit");
            session_->Commit();
            EndTransaction(model_);
        } else if (op < 94) {
            if (!inTransaction_) return;
            if (Chance(50)) {
                counts.Add("rollback");
                session_->Rollback();
            } else {
                counts.Add("rollback statement");
                Str rollback("ROLLBACK");
                session_->Execute(rollback);
            }
            // Either form of rollback returns the table to what it was when the transaction began.
            EndTransaction(committed_);
        } else if (op < 97) {
            if (!inTransaction_) return;
            // The first savepoint is always set; afterwards 30% of steps set s again, replacing
            // the older savepoint of the same name.
            if (!savepoint_ || Chance(30)) {
                counts.Add("savepoint");
                Str savepoint("SAVEPOINT s");
                session_->Execute(savepoint);
                savepoint_ = model_;
            } else {
                counts.Add("rollback to savepoint");
                static const char* const spellings[] = {"ROLLBACK TO SAVEPOINT s", "rollback work to s",
                                                        "/* undo */ ROLLBACK TO s", "-- undo\nROLLBACK TO s"};
                Str undo(spellings[Pick(4)]);
                session_->Execute(undo);
                // The transaction stays open and savepoint_ is kept, so later steps can roll back
                // to it again.
                model_ = *savepoint_;
            }
        } else if (op < 98) {
            // A statement that commits the open transaction as a side effect.
            counts.Add("implicit commit");
            // The DDL commits whatever is open, so the model is kept as it stands; the view is
            // dropped in the destructor.
            Str ddl(("CREATE OR REPLACE VIEW `" + table_.name() + "_v` AS SELECT 1 AS one").c_str());
            session_->Execute(ddl);
            EndTransaction(model_);
        } else {
            // Runs only in a transaction, and only in 30% of this band, so lost connections stay
            // rare.
            if (!inTransaction_ || !Chance(30)) return;
            counts.Add("lost transaction");
            // The connection is killed from outside, and the probe on the session is expected to
            // fail with code 102.
            testdb::killConnection(testdb::sessionConnectionId(*session_));
            int code = 0;
            try {
                Str probe("SELECT 1");
                session_->Execute(probe);
            } catch (const AException& e) {
                code = e.code();
            }
            EXPECT_EQ(code, 102) << Where();
            // The lost transaction stays the application's to end: the session sends nothing
            // else until it does.
            session_->Rollback();
            // The server rolled the lost work back, so the model returns to the transaction's
            // start.
            EndTransaction(committed_);
        }
    }

    // The transaction ended with the table as `kept`; outside autocommit the next one is open.
    void EndTransaction(const Model& kept) {
        model_ = kept;
        committed_ = kept;
        // A savepoint does not outlive its transaction.
        savepoint_.reset();
        inTransaction_ = !autoCommit_;
    }

    // The table as another connection sees it (what was committed), the table as the session
    // sees it (through a cursor), and every record the cache remembers agree with the model.
    void Verify(Counts& counts) {
        ++counts.checks;
        Model committed;
        // db_ is another connection, so it sees only committed rows; a NULL key part would appear
        // as "<null>".
        for (const auto& row : db_.rows("SELECT " + KeyColumns(kind_) + ", name, qty FROM `" + table_.name() + "`")) {
            const std::size_t keys = kind_ == KeyKind::Composite ? 2 : 1;
            Key key;
            for (std::size_t i = 0; i < keys; ++i) key.push_back(row[i].value_or("<null>"));
            RowValues v;
            v.name = row[keys];
            if (row[keys + 1]) v.qty = std::atoi(row[keys + 1]->c_str());
            committed[key] = v;
        }
        // In a transaction the other connection must see the table as it was at the start;
        // otherwise it sees the model.
        EXPECT_TRUE(committed == (inTransaction_ ? committed_ : model_)) << Where() << "the committed table";

        Model seen;
        {
            // The cursor lives in its own block, so it is closed before the cache's Get calls
            // below; fetching into view_ reads every row through the session, uncommitted changes
            // included.
            ASCursor cursor(session_.get());
            view_.SetNull();
            while (cursor.Fetch(view_)) seen[view_.GetKey()] = view_.GetValues();
        }
        EXPECT_TRUE(seen == model_) << Where() << "the table as the session sees it";

        const int size = cache_.Size();
        // The cache may remember fewer rows than the table holds, never more.
        EXPECT_LE(size, static_cast<int>(model_.size())) << Where();
        for (int i = 0; i < size; ++i) {
            cache_.Get(i);
            auto known = model_.find(cache_.GetKey());
            if (known == model_.end()) {
                ADD_FAILURE() << Where() << "the cache remembers " << Describe(cache_.GetKey())
                              << ", which the table does not hold";
                // A remembered key the table lacks is reported, and the check goes on to the
                // remaining records.
                continue;
            }
            EXPECT_EQ(cache_.GetValues(), known->second)
                << Where() << "the cache remembers " << Describe(cache_.GetKey()) << " as " << Describe(cache_.GetValues())
                << ", the table holds " << Describe(known->second);
        }
    }

    // Prefixes failures, e.g. "text keys outside autocommit, step 12 (in a transaction): ".
    std::string Where() const {
        return std::string(KindName(kind_)) + " keys" + (autoCommit_ ? "" : " outside autocommit") +
               ", step " + std::to_string(step_) + (inTransaction_ ? " (in a transaction)" : "") + ": ";
    }

    KeyKind kind_;
    bool autoCommit_;
    std::mt19937 random_;
    testdb::Connection db_;
    testdb::TempTable table_;
    std::unique_ptr<ASSession> session_;
    Record cache_;
    Record view_;  // the record statements' and the cursor's record, not the cache's
    Model model_;
    Model committed_;  // the model when the open transaction began
    std::optional<Model> savepoint_;  // the model at the savepoint of the open transaction
    // True while a transaction is open; outside autocommit it is always true.
    bool inTransaction_;
    long step_ = 0;
};

unsigned SettingOr(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    // An unset or empty variable gives the fallback; text that is not a number parses as 0, and 0
    // seconds runs no steps.
    return text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : fallback;
}

}  // namespace

TEST(CacheModel, CacheModelAndTableAgreeAfterEveryStep) {
    const unsigned seed = SettingOr("SQLREL_MODEL_SEED", 20240611);
    const unsigned seconds = SettingOr("SQLREL_MODEL_SECONDS", 6);
    const KeyKind kinds[] = {KeyKind::Integer, KeyKind::Text, KeyKind::Composite, KeyKind::AutoIncrement};
    // Every kind in autocommit, then outside it.
    const auto share = std::chrono::milliseconds(1000LL * seconds / 8);
    for (bool autoCommit : {true, false}) {
        for (KeyKind kind : kinds) {
            Counts counts;
            // Adding the kind gives each kind its own random sequence, the same in both autocommit
            // passes.
            ModelRun run(kind, seed + static_cast<unsigned>(kind), autoCommit);
            const bool agreed = run.Run(std::chrono::steady_clock::now() + share, counts);
            std::printf("model seed %u, %s keys%s: %s\n", seed, KindName(kind),
                        autoCommit ? "" : " outside autocommit", counts.Text().c_str());
            // The counts are printed first, then the test stops at the first run that disagreed.
            if (!agreed) return;
        }
    }
}
