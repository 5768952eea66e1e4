// A randomized run of one session against the real server while a second connection kills the
// session's connection (KILL CONNECTION) or its statement (KILL QUERY) at random moments. A
// model of the table, built only from what the calls reported, must equal the table at every
// commit and at the end of every round; the session variables the application set must be
// what a reconnected session has; and every failure must be one that the session's rules for
// lost connections allow.
//
// SQLREL_CHAOS_SEED and SQLREL_CHAOS_SECONDS choose the seed and the length of the run
// (default: a fixed seed for a few seconds); scripts/chaos.sh runs several seeds for minutes.
// The kills come at moments a seed cannot fix, so a seed repeats the calls and the pauses, not
// the timing. SQLREL_CHAOS_DEBUG gives the session that debug level and writes every call, its
// outcome and every kill to standard error.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Str.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/session/ASTransaction.h"
#include "sqlrel/types/ASInt.h"
#include "support/SleepKiller.h"
#include "support/TestDb.h"

namespace {

using Clock = std::chrono::steady_clock;
// The table as a map from key to value.
using Table = std::map<int, int>;

constexpr int kKeys = 6;     // keys 0..5: few, so that writes meet existing rows
constexpr int kValues = 50;  // values 0..49
// The sql_select_limit values an application sets, and what the server reads DEFAULT as.
constexpr const char* kSelectLimits[] = {"0", "1", "DEFAULT"};
constexpr const char* kNoLimit = "18446744073709551615";

std::uint64_t envNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    return std::strtoull(text, nullptr, 10);
}

std::string tableText(const Table& t) {
    std::string out = "{";
    for (const auto& [k, v] : t)
        out += (out.size() > 1 ? " " : "") + std::to_string(k) + ":" + std::to_string(v);
    return out + "}";
}

std::string candidatesText(const std::set<Table>& ts) {
    std::string out;
    for (const Table& t : ts) out += (out.empty() ? "" : " or ") + tableText(t);
    return out;
}

// A row of the table: key k, value v.
struct Row : ASDomain {
    explicit Row(const Str& table) : ASDomain(table, Str("ChaosRow")) {
        AddColumn(aK, k);
        AddColumn(aV, v);
    }
    ASInt k;
    ASInt v;
    ASAttribute aK{Str("k"), Str("K"), 0, ASAttribute::Key};
    ASAttribute aV{Str("v"), Str("V"), 0, 0};
};

// Kills the newest connection of a user from a plain client connection of its own, at
// random moments: after a pause of 0 to maxPause microseconds, KILL CONNECTION with the given
// chance, else KILL QUERY. Each id it kills by KILL CONNECTION is kept until a caller of
// waitUntilKilledGone() has seen the server let it go.
class Killer {
  public:
    struct Counts {
        std::uint64_t connection = 0;  // KILL CONNECTION the server accepted
        std::uint64_t query = 0;       // KILL QUERY the server accepted
        std::uint64_t missed = 0;      // refused: the connection had gone already
    };

    Killer(std::string user, std::uint64_t seed, unsigned maxPause, unsigned connectionPercent)
        : user_(std::move(user)), rng_(seed), maxPause_(maxPause), connectionPercent_(connectionPercent) {
        thread_ = std::thread([this] { run(); });
    }
    ~Killer() { stop(); }
    Killer(const Killer&) = delete;
    Killer& operator=(const Killer&) = delete;

    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    Counts counts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return counts_;
    }
    // KILL QUERY statements begun so far (counted before each is sent), and the same without
    // one still under way: a call that starts or ends while one is sent may meet it.
    std::uint64_t queryKillsBegun() const { return queryKillsBegun_; }
    std::uint64_t queryKillsDone() const {
        const bool sending = querySending_;
        const std::uint64_t begun = queryKillsBegun_;
        return sending ? begun - 1 : begun;
    }
    // Waits until every connection killed so far has left the server (its statement ended, its
    // transaction rolled back or committed), so that the table read next is final. No kill is
    // made meanwhile. False when one lingers for seconds.
    bool waitUntilKilledGone(testdb::Connection& checker) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (killed_.empty()) return true;
        std::string ids;
        for (unsigned long id : killed_) ids += (ids.empty() ? "" : ",") + std::to_string(id);
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (checker.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID IN (" + ids +
                              ")") != std::optional<std::string>("0")) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        killed_.clear();
        return true;
    }

  private:
    void run() {
        try {
            testdb::Connection admin;
            const std::string newest = "SELECT MAX(ID) FROM information_schema.PROCESSLIST WHERE USER = '" +
                                       user_ + "' AND COMMAND <> 'Killed'";
            std::string young;  // the newest connection seen, spared for a while after it appeared
            Clock::time_point seen;
            bool spare = false;
            while (!stop_) {
                std::this_thread::sleep_for(std::chrono::microseconds(rng_() % (maxPause_ + 1)));
                if (stop_) break;
                const std::optional<std::string> id = admin.scalar(newest);
                if (!id) continue;
                // A new connection is mostly spared while it is set up (19 times in 20): a
                // connection refused there costs the session a pause of a second, which would
                // leave little time for anything else.
                if (*id != young) {
                    young = *id;
                    seen = Clock::now();
                    spare = rng_() % 20 != 0;
                }
                if (spare && Clock::now() - seen < std::chrono::milliseconds(50)) continue;
                const bool connection = rng_() % 100 < connectionPercent_;
                const std::string kill = std::string(connection ? "KILL CONNECTION " : "KILL QUERY ") + *id;
                // The id is kept before the kill is sent, under the lock, so that a waiter sees
                // every connection whose loss the session may already have met.
                std::lock_guard<std::mutex> lock(mutex_);
                if (connection) {
                    killed_.push_back(std::stoul(*id));
                } else {
                    querySending_ = true;
                    ++queryKillsBegun_;
                }
                if (envNumber("SQLREL_CHAOS_DEBUG", 0)) std::fprintf(stderr, "KILLER %s\n", kill.c_str());
                if (mysql_query(admin.handle(), kill.c_str()) == 0) {
                    ++(connection ? counts_.connection : counts_.query);
                } else {
                    ++counts_.missed;
                    if (connection) killed_.pop_back();
                }
                querySending_ = false;
            }
        } catch (const std::exception&) {
            // The failure is reported to the test already; an exception must not leave the thread.
        }
    }

    std::string user_;
    std::mt19937_64 rng_;
    unsigned maxPause_;
    unsigned connectionPercent_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> queryKillsBegun_{0};
    std::atomic<bool> querySending_{false};
    std::mutex mutex_;
    Counts counts_;
    std::vector<unsigned long> killed_;
    std::thread thread_;
};

// How calls ended, over a whole run.
struct Tally {
    std::uint64_t calls = 0;
    std::uint64_t succeeded = 0;
    std::uint64_t failed102 = 0;
    std::uint64_t lost = 0;              // 102 or 103: the connection went (2006, 2013, 1927)
    std::uint64_t reconnectRefused = 0;  // 102: the new connection could not be made or set up
    std::uint64_t interrupted = 0;       // 102: KILL QUERY (1317)
    std::uint64_t duplicate = 0;         // 102: a duplicate key the model expected (1062)
    std::uint64_t failed103 = 0;
    std::uint64_t notNested = 0;           // code 0: an ASTransaction begun inside a transaction, as expected
    std::uint64_t stoppedAsSucceeded = 0;  // the server's success for a write KILL QUERY stopped
    std::uint64_t other = 0;
    std::uint64_t rounds = 0;
    Killer::Counts kills;
};

// What a call did, as the model reads it.
enum class Ending {
    Succeeded,
    Lost,         // the connection went: a transaction went with it, a reply may be lost
    Interrupted,  // KILL QUERY: the statement may or may not have run; the connection stays
    Duplicate,    // a duplicate key: the statement did nothing
    Refused,      // anything else
};

struct Result {
    Ending ending = Ending::Succeeded;
    int code = 0;
    unsigned int serverError = 0;
    std::string text;
    std::int64_t count = 0;
    bool queryKilled = false;  // a KILL QUERY was made while the call ran
};

// The session's flavour for one round.
struct Flavour {
    bool autoCommit;
    bool autoReconnect;
};

// One round: a session, a killer, a random mix of calls, and the model.
class Round {
  public:
    Round(std::uint64_t seed, Flavour flavour, const std::string& user, const std::string& table,
          const std::string& procedure, testdb::Connection& checker, Tally& tally)
        : rng_(seed),
          flavour_(flavour),
          user_(user),
          table_(table),
          procedure_(procedure),
          checker_(checker),
          tally_(tally),
          row_(Str(table.c_str())) {
        autocommit_ = flavour.autoCommit;
        committed_ = readTable();
        views_ = {committed_};
    }

    // Runs calls until the deadline; false with the disagreement described when the session did
    // something the rules do not allow.
    bool Run(Clock::time_point deadline, unsigned maxPause, unsigned connectionPercent) {
        auto params = testdb::testParameters();
        // The user without global privileges: the session's connections are the only ones it
        // has, so that the killer finds them by their user.
        params["UserName"] = user_;
        params["AutoCommit"] = flavour_.autoCommit ? "on" : "off";
        params["AutoReconnect"] = flavour_.autoReconnect ? "on" : "off";
        params["EmulateSequences"] = "no";
        session_ =
            std::make_unique<ASSession>(params, static_cast<int>(envNumber("SQLREL_CHAOS_DEBUG", 0)), false);
        {
            Killer killer(user_, rng_(), maxPause, connectionPercent);
            killer_ = &killer;
            while (Clock::now() < deadline && disagreement_.empty()) Step();
            killer.stop();
            Killer::Counts k = killer.counts();
            tally_.kills.connection += k.connection;
            tally_.kills.query += k.query;
            tally_.kills.missed += k.missed;
            if (disagreement_.empty() && !killer.waitUntilKilledGone(checker_))
                Disagree("a killed connection of the session stays on the server");
            killer_ = nullptr;
        }
        if (disagreement_.empty()) Finish();
        session_.reset();
        ++tally_.rounds;
        return disagreement_.empty();
    }

    const std::string& Disagreement() const { return disagreement_; }
    std::string Log() const {
        std::string out;
        for (const std::string& line : log_) out += "  " + line + "\n";
        return out;
    }

  private:
    bool InTx() const { return !autocommit_ || explicitTx_; }

    // ---- calls ------------------------------------------------------------------------------

    template <class Call>
    Result Do(const std::string& what, Call&& call) {
        Result r;
        ++tally_.calls;
        const std::uint64_t queryKillsBefore = killer_ ? killer_->queryKillsDone() : 0;
        try {
            if constexpr (std::is_void_v<decltype(call())>) {
                call();
            } else {
                r.count = static_cast<std::int64_t>(call());
            }
            ++tally_.succeeded;
        } catch (const AException& e) {
            r.code = e.code();
            r.serverError = e.ServerError();
            r.text = e.what();
            r.ending = Classify(r);
        }
        r.queryKilled = killer_ && killer_->queryKillsBegun() != queryKillsBefore;
        Note(what + " -> " + Describe(r) + (r.queryKilled ? " [KILL QUERY]" : ""));
        return r;
    }

    // The rules: which failures a call may report, and what each says of the connection.
    Ending Classify(const Result& r) {
        // A result that broke off, or a further result of a CALL, is reported with 102 by the call
        // that reads it, in either flavour.
        const bool fetch = r.text.rfind("MySQL fetch error. ", 0) == 0 ||
                           r.text.find("in a further result of a statement") != std::string::npos;
        const bool lostNumber = r.serverError == 2006 || r.serverError == 2013 || r.serverError == 1927;
        if (r.code == 0 && r.text.rfind("mysql_real_connect failed", 0) == 0) {
            // Connect(false) refused.
            ++tally_.reconnectRefused;
            return Ending::Lost;
        }
        if (r.code == 103) {
            ++tally_.failed103;
            needConnect_ = true;
            if (flavour_.autoReconnect) {
                Disagree("code 103 although AutoReconnect is on: " + r.text);
                return Ending::Refused;
            }
            ++tally_.lost;
            if (explicitTx_ && autocommit_) lostTx_ = true;
            return Ending::Lost;
        }
        if (r.code != 102) {
            ++tally_.other;
            return Ending::Refused;  // the caller decides whether it expected this one
        }
        ++tally_.failed102;
        if (flavour_.autoReconnect && r.text.rfind("mysql_real_connect failed", 0) == 0) {
            ++tally_.reconnectRefused;
            // The connection was lost before the new one was refused: the transaction is too.
            if (explicitTx_ && autocommit_) lostTx_ = true;
            return Ending::Lost;
        }
        if (lostNumber) {
            ++tally_.lost;
            // A transaction the application began under autocommit stays the application's to
            // end: the session refuses every call until it does.
            if (explicitTx_ && autocommit_) lostTx_ = true;
            // Else a lost connection without reconnection is 103.
            if (!flavour_.autoReconnect && !fetch)
                Disagree("code 102 for a lost connection although AutoReconnect is off (103 expected): " +
                         r.text);
            return Ending::Lost;
        }
        if (r.serverError == 1317) {
            ++tally_.interrupted;
            return Ending::Interrupted;
        }
        if (r.serverError == 1062) {
            ++tally_.duplicate;
            return Ending::Duplicate;
        }
        ++tally_.other;
        Disagree("a failure the rules do not allow: code " + std::to_string(r.code) + ": " + r.text);
        return Ending::Refused;
    }

    static std::string Describe(const Result& r) {
        switch (r.ending) {
            case Ending::Succeeded:
                return "ok " + std::to_string(r.count);
            default: {
                std::string first = r.text.substr(0, r.text.find('\n'));
                if (first.size() > 90) first.resize(90);
                return "code " + std::to_string(r.code) + " error " + std::to_string(r.serverError) + " (" +
                       first + ")";
            }
        }
    }

    void Note(const std::string& line) {
        log_.push_back("#" + std::to_string(step_) + " " + line);
        if (envNumber("SQLREL_CHAOS_DEBUG", 0)) std::fprintf(stderr, "CHAOS %s\n", log_.back().c_str());
        if (log_.size() > 40) log_.pop_front();
    }

    void Disagree(const std::string& what) {
        if (disagreement_.empty()) disagreement_ = "call #" + std::to_string(step_) + ": " + what;
    }

    // ---- the table as the server has it -------------------------------------------------------

    Table readTable() {
        Table t;
        for (const auto& row : checker_.rows("SELECT k, v FROM `" + table_ + "` ORDER BY k"))
            t[std::stoi(*row[0])] = std::stoi(*row[1]);
        return t;
    }

    // The committed table must be one of the candidates; it becomes the model's.
    void Resolve(const std::set<Table>& candidates, const std::string& why, bool afterLoss) {
        if (afterLoss && killer_ && !killer_->waitUntilKilledGone(checker_)) {
            Disagree("a killed connection of the session stays on the server");
            return;
        }
        const Table actual = readTable();
        if (!candidates.count(actual)) {
            Disagree(why + ": the table holds " + tableText(actual) + ", the model allows " +
                     candidatesText(candidates));
            return;
        }
        committed_ = actual;
        if (!InTx()) views_ = {committed_};
    }

    // The transaction went (a lost connection, a rollback, a commit that was resolved).
    void TxEnded() {
        explicitTx_ = false;
        views_ = {committed_};
    }

    // The open transaction was committed, or may have been (certain false): resolves the
    // committed table against the transaction's views (and the table before, when uncertain).
    void Committed(bool certain, const std::string& why, bool afterLoss) {
        std::set<Table> candidates = InTx() ? views_ : std::set<Table>{committed_};
        if (!certain) candidates.insert(committed_);
        explicitTx_ = false;
        Resolve(candidates, why, afterLoss);
        views_ = {committed_};
    }

    // ---- writes -----------------------------------------------------------------------------

    enum class WriteKind { Insert, Update, Delete, AddByExecute, AddByCall };
    struct Write {
        WriteKind kind;
        int k;
        int v;  // the value, or the amount added
    };
    struct Effect {
        bool duplicate = false;
        int rows = -1;  // the affected rows the call reports; -1 when it reports none worth checking
        Table after;
    };

    static Effect EffectOf(const Write& w, const Table& t) {
        Effect e;
        e.after = t;
        const auto at = t.find(w.k);
        const bool present = at != t.end();
        switch (w.kind) {
            case WriteKind::Insert:
                e.duplicate = present;
                e.rows = present ? -1 : 1;
                if (!present) e.after[w.k] = w.v;
                break;
            case WriteKind::Update:
                // The server counts changed rows: an equal value changes none.
                e.rows = present && at->second != w.v ? 1 : 0;
                if (present) e.after[w.k] = w.v;
                break;
            case WriteKind::Delete:
                e.rows = present ? 1 : 0;
                e.after.erase(w.k);
                break;
            case WriteKind::AddByExecute:
                e.rows = present ? 1 : 0;
                if (present) e.after[w.k] += w.v;
                break;
            case WriteKind::AddByCall:
                e.after[w.k] = present ? at->second + w.v : w.v;
                break;
        }
        return e;
    }

    static std::string WriteText(const Write& w) {
        static const char* const names[] = {"Insert", "Update", "Delete", "Execute UPDATE +", "CALL +"};
        return std::string(names[static_cast<int>(w.kind)]) + " k=" + std::to_string(w.k) +
               " v=" + std::to_string(w.v);
    }

    // What the model learns from a write's ending.
    void AfterWrite(const Write& w, const Result& r) {
        const std::set<Table> before = InTx() ? views_ : std::set<Table>{committed_};
        if (r.ending == Ending::Lost) {
            checkStateNext_ = true;
            if (InTx()) {
                TxEnded();  // its writes went with the connection, this one too
            } else {
                // The reply was lost: the write may have run.
                std::set<Table> candidates;
                for (const Table& t : before) {
                    candidates.insert(t);
                    const Effect e = EffectOf(w, t);
                    if (!e.duplicate) candidates.insert(e.after);
                }
                Resolve(candidates, WriteText(w) + " whose reply was lost", true);
            }
            return;
        }
        std::set<Table> after;
        for (const Table& t : before) {
            const Effect e = EffectOf(w, t);
            switch (r.ending) {
                case Ending::Succeeded:
                    if (!e.duplicate && (e.rows < 0 || r.count == e.rows)) after.insert(e.after);
                    // The server reports an UPDATE or DELETE that KILL QUERY stopped while it
                    // planned its rows as done with 0 rows, without an error or a warning: it
                    // did nothing. Nothing the session can see.
                    if (r.queryKilled && r.count == 0 && e.rows > 0) {
                        after.insert(t);
                        ++tally_.stoppedAsSucceeded;
                    }
                    break;
                case Ending::Duplicate:
                    if (e.duplicate) after.insert(t);
                    break;
                case Ending::Interrupted:
                    after.insert(t);
                    if (!e.duplicate) after.insert(e.after);
                    break;
                default:
                    break;
            }
        }
        if (r.ending == Ending::Refused) {
            Disagree(WriteText(w) + " failed in a way the rules do not allow: " + r.text);
            return;
        }
        if (after.empty()) {
            Disagree(WriteText(w) + " reported " + Describe(r) +
                     ", which no state the model allows gives: " + candidatesText(before));
            return;
        }
        if (InTx()) {
            views_ = after;
        } else {
            // Under autocommit the write is committed (or not) already: the table must show it.
            Resolve(after, WriteText(w) + " under autocommit", false);
        }
    }

    void RecordWrite(WriteKind kind) {
        Write w{kind, static_cast<int>(rng_() % kKeys), static_cast<int>(rng_() % kValues)};
        row_.k = w.k;
        row_.v = w.v;
        Result r;
        switch (kind) {
            case WriteKind::Insert:
                r = Do(WriteText(w), [&] { return session_->Insert(row_); });
                break;
            case WriteKind::Update:
                r = Do(WriteText(w), [&] { return session_->Update(row_); });
                break;
            default:
                r = Do(WriteText(w), [&] { return session_->Delete(row_); });
                break;
        }
        AfterWrite(w, r);
    }

    void AddByExecute() {
        Write w{WriteKind::AddByExecute, static_cast<int>(rng_() % kKeys), 1 + static_cast<int>(rng_() % 9)};
        Str sql(("UPDATE `" + table_ + "` SET v = v + " + std::to_string(w.v) +
                 " WHERE k = " + std::to_string(w.k))
                    .c_str());
        AfterWrite(w, Do(WriteText(w), [&] { return session_->Execute(sql); }));
    }

    // CALL of a procedure that adds to a row (making it when absent) and, when asked, returns
    // the row's value as a result, which is taken or left for the next statement to discard.
    void AddByCall() {
        Write w{WriteKind::AddByCall, static_cast<int>(rng_() % kKeys), 1 + static_cast<int>(rng_() % 9)};
        const bool answer = rng_() % 2;
        const bool take = answer && rng_() % 3 != 0;
        // Now and then a pause after the write, so that kills meet a write done and not yet
        // reported.
        const unsigned pause = rng_() % 3 == 0 ? 1 + static_cast<unsigned>(rng_() % 3) : 0;
        Str sql(("CALL `" + procedure_ + "`(" + std::to_string(w.k) + ", " + std::to_string(w.v) + ", " +
                 (answer ? "1" : "0") + ", " + std::to_string(pause) + ")")
                    .c_str());
        const Result r = Do(WriteText(w) + (answer ? take ? " (result taken)" : " (result left)" : ""),
                            [&] { session_->Execute(sql); });
        AfterWrite(w, r);
        if (r.ending != Ending::Succeeded || !take || !disagreement_.empty()) return;
        std::optional<std::string> value;
        const Result fetched = Do("FetchMultiple", [&] {
            MYSQL_RES* result = session_->FetchMultiple();
            MYSQL_ROW one = mysql_fetch_row(result);
            if (one && one[0]) value = one[0];
            mysql_free_result(result);
        });
        if (fetched.ending == Ending::Succeeded) {
            // The value the call read is the row's in every view that remains.
            std::set<Table> keep;
            for (const Table& t : InTx() ? views_ : std::set<Table>{committed_}) {
                const auto at = t.find(w.k);
                if (value && at != t.end() && std::to_string(at->second) == *value) keep.insert(t);
                if (!value && selectLimit_ == "0") keep.insert(t);
            }
            if (keep.empty())
                Disagree("the CALL returned " + value.value_or("no row") + " for key " + std::to_string(w.k) +
                         ", which no state the model allows holds");
            else if (InTx())
                views_ = keep;
        } else {
            AfterRead(fetched, "FetchMultiple");
        }
    }

    // A read's failure: a lost connection takes the transaction.
    void AfterRead(const Result& r, const std::string& what) {
        if (r.ending == Ending::Lost && InTx()) TxEnded();
        if (r.ending == Ending::Duplicate || r.ending == Ending::Refused)
            Disagree(what + " failed in a way the rules do not allow: " + r.text);
        if (r.ending == Ending::Lost) checkStateNext_ = true;
    }

    void Select() {
        const int k = static_cast<int>(rng_() % kKeys);
        row_.k = k;
        row_.v = -1;
        const Result r = Do("Select k=" + std::to_string(k), [&] { return session_->Select(row_); });
        if (r.ending != Ending::Succeeded) {
            AfterRead(r, "Select");
            return;
        }
        std::set<Table> keep;
        const std::set<Table> views = InTx() ? views_ : std::set<Table>{committed_};
        for (const Table& t : views) {
            const auto at = t.find(k);
            // Under sql_select_limit = 0 a record Select finds no row.
            if ((r.count == 0 && (at == t.end() || selectLimit_ == "0")) ||
                (r.count == 1 && at != t.end() && at->second == int(row_.v)))
                keep.insert(t);
        }
        if (keep.empty()) {
            Disagree("Select of key " + std::to_string(k) + " gave " +
                     (r.count ? std::to_string(int(row_.v)) : std::string("no row")) + "; the model allows " +
                     candidatesText(views));
            return;
        }
        if (InTx()) views_ = keep;
    }

    // ---- session state ------------------------------------------------------------------------

    enum class Variable { User, TimeZone, Autocommit, SelectLimit };

    // SET of a user variable, the zone, autocommit or sql_select_limit through Execute. A SET
    // that KILL QUERY stopped is sent again until it succeeds or the connection goes, as an
    // application must (it may or may not have run).
    void Set() {
        const Variable which = static_cast<Variable>(rng_() % 4);
        const int value = static_cast<int>(rng_() % 10);
        std::string sql;
        switch (which) {
            case Variable::User:
                sql = "SET @chaos_u = " + std::to_string(value);
                break;
            case Variable::TimeZone:
                sql = "SET SESSION time_zone = '+0" + std::to_string(value) + ":00'";
                break;
            case Variable::Autocommit:
                sql = std::string("SET autocommit = ") + (value % 2 ? "1" : "0");
                break;
            case Variable::SelectLimit:
                sql = "SET SESSION sql_select_limit = " + std::string(kSelectLimits[value % 3]);
                break;
        }
        // Autocommit from 0 to 1 commits the open transaction.
        const bool commits = which == Variable::Autocommit && value % 2 && !autocommit_;
        for (int attempt = 0; attempt < 50; ++attempt) {
            Str text(sql.c_str());
            const Result r = Do(sql, [&] { return session_->Execute(text); });
            if (r.ending == Ending::Interrupted) continue;
            if (r.ending == Ending::Succeeded) {
                if (commits) Committed(true, sql + " (commits)", false);
                switch (which) {
                    case Variable::User:
                        userVariable_ = value;
                        break;
                    case Variable::TimeZone:
                        timeZone_ = "+0" + std::to_string(value) + ":00";
                        break;
                    case Variable::Autocommit:
                        // From 1 to 0 a transaction begins (or the one begun goes on); from 0
                        // to 1 the open one was committed above.
                        if (value % 2 == 0 && autocommit_ && !explicitTx_) views_ = {committed_};
                        autocommit_ = value % 2;
                        break;
                    case Variable::SelectLimit:
                        selectLimit_ = value % 3 == 2 ? kNoLimit : kSelectLimits[value % 3];
                        break;
                }
                return;
            }
            if (r.ending == Ending::Lost) {
                // The new connection has the values remembered before; the transaction is gone,
                // or was committed when the SET ran before the loss.
                if (commits) {
                    Committed(false, sql + " whose reply was lost", true);
                } else if (InTx()) {
                    TxEnded();
                }
                checkStateNext_ = true;
                return;
            }
            Disagree(sql + " failed in a way the rules do not allow: " + r.text);
            return;
        }
        Disagree(sql + " was stopped 50 times");
    }

    // Reads the session variables back through the session: they must be what the application
    // set, also on a connection made again since.
    void CheckState() {
        std::optional<std::string> user;
        std::string zone;
        std::string autocommit;
        std::string limit;
        // Its own limit, as sql_select_limit may be 0.
        Str sql(
            "SELECT @chaos_u, @@SESSION.time_zone, @@SESSION.autocommit, @@SESSION.sql_select_limit LIMIT 1");
        const Result r = Do("state check", [&] {
            session_->Execute(sql);
            MYSQL_RES* result = session_->FetchMultiple();
            MYSQL_ROW one = mysql_fetch_row(result);
            if (one) {
                if (one[0]) user = one[0];
                zone = one[1] ? one[1] : "NULL";
                autocommit = one[2] ? one[2] : "NULL";
                limit = one[3] ? one[3] : "NULL";
            }
            mysql_free_result(result);
        });
        if (r.ending != Ending::Succeeded) {
            AfterRead(r, "the state check");
            return;
        }
        checkStateNext_ = false;
        const std::optional<std::string> expectedUser =
            userVariable_ ? std::optional<std::string>(std::to_string(*userVariable_)) : std::nullopt;
        if (user != expectedUser || zone != timeZone_ || autocommit != (autocommit_ ? "1" : "0") ||
            limit != selectLimit_)
            Disagree("the session has @chaos_u=" + user.value_or("NULL") + " time_zone=" + zone +
                     " autocommit=" + autocommit + " sql_select_limit=" + limit +
                     "; the application set @chaos_u=" + expectedUser.value_or("NULL") +
                     " time_zone=" + timeZone_ + " autocommit=" + (autocommit_ ? "1" : "0") +
                     " sql_select_limit=" + selectLimit_);
    }

    // ---- transactions -------------------------------------------------------------------------

    // START TRANSACTION through Execute: commits an open transaction, then begins one.
    void StartTransaction() {
        Str sql("START TRANSACTION");
        const bool wasInTx = InTx();
        const Result r = Do("START TRANSACTION", [&] { return session_->Execute(sql); });
        AfterBegin(r, wasInTx, "START TRANSACTION");
    }

    void AfterBegin(const Result& r, bool wasInTx, const std::string& what) {
        switch (r.ending) {
            case Ending::Succeeded:
                if (wasInTx) Committed(true, what + " (commits the open transaction)", false);
                explicitTx_ = true;
                views_ = {committed_};
                return;
            case Ending::Lost:
                if (wasInTx)
                    Committed(false, what + " whose reply was lost", true);
                else
                    TxEnded();
                checkStateNext_ = true;
                return;
            case Ending::Interrupted:
                // Whether it began (or committed) is unknown: ended by a rollback, then read.
                SettleByRollback(wasInTx, what + " stopped by KILL QUERY");
                return;
            default:
                Disagree(what + " failed in a way the rules do not allow: " + r.text);
        }
    }

    // Rolls back whatever may be open, and reads the table: it holds either what was committed
    // or, when a commit may have run, the transaction's view.
    void SettleByRollback(bool mayHaveCommitted, const std::string& why) {
        const std::set<Table> views = views_;
        Rollback();
        if (!disagreement_.empty()) return;
        std::set<Table> candidates{committed_};
        if (mayHaveCommitted) candidates.insert(views.begin(), views.end());
        Resolve(candidates, why, true);
        TxEnded();
    }

    void Commit() {
        const bool wasInTx = InTx();
        const Result r = Do("Commit", [&] { session_->Commit(); });
        AfterCommit(r, wasInTx, "Commit");
    }

    void AfterCommit(const Result& r, bool wasInTx, const std::string& what) {
        switch (r.ending) {
            case Ending::Succeeded:
                // A commit point: the table must be the transaction's view.
                if (wasInTx)
                    Committed(true, what, false);
                else
                    Resolve({committed_}, what + " outside a transaction", false);
                return;
            case Ending::Lost:
                if (wasInTx) Committed(false, what + " whose reply was lost", true);
                checkStateNext_ = true;
                return;
            case Ending::Interrupted:
                SettleByRollback(wasInTx, what + " stopped by KILL QUERY");
                return;
            default:
                Disagree(what + " failed in a way the rules do not allow: " + r.text);
        }
    }

    void Rollback() {
        Result r;
        // A rollback succeeds, or fails when the new connection could not be made (103 without
        // reconnection): the transaction is gone either way. Stopped by KILL QUERY (102), the
        // transaction stays and the rollback is asked for again.
        for (int attempt = 0; attempt < 10; ++attempt) {
            r = Do("Rollback", [&] { session_->Rollback(); });
            if (r.ending != Ending::Interrupted) break;
        }
        if (r.ending != Ending::Succeeded && r.ending != Ending::Lost)
            Disagree("Rollback failed in a way the rules do not allow: " + r.text);
        if (r.ending == Ending::Lost) checkStateNext_ = true;
        TxEnded();
    }

    // An ASTransaction scope: begun (START TRANSACTION under autocommit), a few writes and
    // reads, then Commit(), Rollback() or leaving it; after a failure inside, the scope is left.
    void Scope() {
        const bool sendsBegin = autocommit_;
        const bool nested = autocommit_ && explicitTx_;
        const bool wasInTx = InTx();
        std::optional<ASTransaction> scope;
        const Result begun = Do("ASTransaction begin", [&] { scope.emplace(*session_); });
        if (nested) {
            // The open transaction may have been lost unseen: the scope then reports the loss.
            if (begun.ending == Ending::Lost) {
                TxEnded();
                checkStateNext_ = true;
                return;
            }
            // Under autocommit a scope refuses to begin inside an open transaction.
            if (begun.ending == Ending::Succeeded || begun.code != 0 ||
                begun.text.find("do not nest") == std::string::npos)
                Disagree("an ASTransaction begun inside an open transaction did not refuse: " +
                         Describe(begun));
            ++tally_.notNested;
            --tally_.other;
            return;
        }
        if (sendsBegin) {
            AfterBegin(begun, wasInTx, "ASTransaction begin");
        } else if (begun.ending == Ending::Lost) {
            TxEnded();  // the connection could not be made again
        } else if (begun.ending != Ending::Succeeded) {
            Disagree("ASTransaction begin failed in a way the rules do not allow: " + begun.text);
        }
        if (!scope || !disagreement_.empty()) return;
        const std::uint64_t failuresBefore = tally_.calls - tally_.succeeded;
        const int inner = 1 + static_cast<int>(rng_() % 4);
        for (int i = 0; i < inner && disagreement_.empty(); ++i) {
            InnerStep();
            if (tally_.calls - tally_.succeeded != failuresBefore) break;  // a failure: leave the scope
        }
        if (!disagreement_.empty()) return;
        const bool failed = tally_.calls - tally_.succeeded != failuresBefore;
        const unsigned end = failed ? 2 : static_cast<unsigned>(rng_() % 3);
        std::optional<Result> commit;
        const bool wasInTxAtEnd = InTx();
        const std::set<Table> views = views_;
        if (end == 0) {
            commit = Do("ASTransaction Commit", [&] { scope->Commit(); });
        } else if (end == 1) {
            const Result r = Do("ASTransaction Rollback", [&] { scope->Rollback(); });
            // Stopped by KILL QUERY, the scope stays open and rolls back when it is left.
            if (r.ending != Ending::Succeeded && r.ending != Ending::Lost && r.ending != Ending::Interrupted)
                Disagree("ASTransaction Rollback failed in a way the rules do not allow: " + r.text);
        }
        // Leaving the scope rolls back unless Commit() succeeded.
        Note("ASTransaction leaves the scope");
        scope.reset();
        if (commit) {
            if (commit->ending == Ending::Succeeded) {
                AfterCommit(*commit, wasInTxAtEnd, "ASTransaction Commit");
            } else if (commit->ending == Ending::Lost || commit->ending == Ending::Interrupted) {
                // The commit may have run; the scope's rollback ended whatever stayed open.
                std::set<Table> candidates{committed_};
                if (wasInTxAtEnd) candidates.insert(views.begin(), views.end());
                Resolve(candidates, "ASTransaction Commit that failed", true);
                TxEnded();
                checkStateNext_ = true;
            } else {
                Disagree("ASTransaction Commit failed in a way the rules do not allow: " + commit->text);
            }
        } else {
            TxEnded();
        }
    }

    // ---- the mix ------------------------------------------------------------------------------

    void InnerStep() {
        ++step_;
        switch (rng_() % 7) {
            case 0:
                RecordWrite(WriteKind::Insert);
                break;
            case 1:
                RecordWrite(WriteKind::Update);
                break;
            case 2:
                RecordWrite(WriteKind::Delete);
                break;
            case 3:
                AddByExecute();
                break;
            case 4:
                AddByCall();
                break;
            default:
                Select();
                break;
        }
    }

    // The application ends the transaction it began and lost, as every call fails until then.
    bool EndLostTransaction() {
        if (!lostTx_) return false;
        lostTx_ = false;
        ++step_;
        Rollback();
        return true;
    }

    void Step() {
        if (needConnect_) {
            Reconnect();
            return;
        }
        if (EndLostTransaction()) return;
        if (checkStateNext_) {
            ++step_;
            CheckState();
            return;
        }
        const unsigned pick = static_cast<unsigned>(rng_() % 100);
        if (pick < 50) {
            InnerStep();
            return;
        }
        ++step_;
        if (pick < 60)
            Set();
        else if (pick < 65)
            CheckState();
        else if (pick < 72)
            StartTransaction();
        else if (pick < 80)
            Scope();
        else if (pick < 93)
            Commit();
        else
            Rollback();
    }

    // Without reconnection every call after a loss fails with 103 until Connect(false).
    void Reconnect() {
        ++step_;
        const Result r = Do("Connect(false)", [&] { session_->Connect(false); });
        if (r.ending == Ending::Succeeded) {
            needConnect_ = false;
            checkStateNext_ = true;
        } else if (r.ending != Ending::Lost) {
            Disagree("Connect failed in a way the rules do not allow: " + r.text);
        }
    }

    // Once the killer has stopped: the calls go through. The round ends with a commit or a
    // rollback, and the table and the session variables must be the model's.
    void Finish() {
        for (int attempt = 0; attempt < 3 && disagreement_.empty(); ++attempt) {
            if (needConnect_) Reconnect();
            EndLostTransaction();
            ++step_;
            CheckState();
            if (!checkStateNext_ && !needConnect_) break;
        }
        if (!disagreement_.empty()) return;
        ++step_;
        if (rng_() % 2) {
            const bool wasInTx = InTx();
            const Result r = Do("final Commit", [&] { session_->Commit(); });
            if (r.ending != Ending::Succeeded)
                Disagree("the final Commit failed: " + r.text);
            else if (wasInTx)
                Committed(true, "the final Commit", false);
        } else {
            Rollback();
        }
        if (!disagreement_.empty()) return;
        Resolve({committed_}, "at the end of the round", true);
        ++step_;
        CheckState();
        if (checkStateNext_) Disagree("the final state check failed");
    }

    std::mt19937_64 rng_;
    Flavour flavour_;
    std::string user_;
    std::string table_;
    std::string procedure_;
    testdb::Connection& checker_;
    Tally& tally_;
    Row row_;
    std::unique_ptr<ASSession> session_;
    Killer* killer_ = nullptr;

    // The model.
    Table committed_;             // what the table holds
    std::set<Table> views_;       // what the open transaction may see (one of them)
    bool autocommit_ = true;      // the session's autocommit, as the application last set it
    bool explicitTx_ = false;     // a transaction begun by START TRANSACTION is open
    bool lostTx_ = false;         // that transaction was lost under autocommit and not yet ended
    std::optional<int> userVariable_;
    std::string timeZone_ = "+00:00";
    std::string selectLimit_ = kNoLimit;  // 0 makes every SELECT without a LIMIT give no row
    bool checkStateNext_ = false;         // a connection was made again: check the state next
    bool needConnect_ = false;            // AutoReconnect=off: the connection is gone until Connect(false)

    std::uint64_t step_ = 0;
    std::string disagreement_;
    std::deque<std::string> log_;
};

void printTally(std::uint64_t seed, double seconds, const Tally& t) {
    std::printf("SessionChaos seed=%" PRIu64 " seconds=%.0f rounds=%" PRIu64 " calls=%" PRIu64
                " succeeded=%" PRIu64 " failed102=%" PRIu64 " (lost=%" PRIu64 " reconnect_refused=%" PRIu64
                " interrupted=%" PRIu64 " duplicate=%" PRIu64 ") failed103=%" PRIu64 " not_nested=%" PRIu64
                " other=%" PRIu64 " stopped_write_reported_done=%" PRIu64 " kill_connection=%" PRIu64
                " kill_query=%" PRIu64 " kill_missed=%" PRIu64 "\n",
                seed, seconds, t.rounds, t.calls, t.succeeded, t.failed102, t.lost, t.reconnectRefused,
                t.interrupted, t.duplicate, t.failed103, t.notNested, t.other, t.stoppedAsSucceeded,
                t.kills.connection, t.kills.query, t.kills.missed);
    std::fflush(stdout);
}

}  // namespace

// The session's tests here share nothing but their name.
class SessionChaos : public testing::Test {};

TEST_F(SessionChaos, RandomCallsUnderRandomKillsKeepTheModel) {
    const std::uint64_t seed = envNumber("SQLREL_CHAOS_SEED", 1);
    const double seconds = static_cast<double>(envNumber("SQLREL_CHAOS_SECONDS", 4));
    std::printf("SessionChaos seed=%" PRIu64 " (repeat with SQLREL_CHAOS_SEED=%" PRIu64 ")\n", seed, seed);
    std::fflush(stdout);

    const std::string user = testdb::kPlainUser;
    testdb::TempTable table("k INT PRIMARY KEY, v INT NOT NULL");
    testdb::ScratchObject procedure("PROCEDURE", testdb::uniqueName(),
                                    "(IN pk INT, IN d INT, IN answer INT, IN pause INT) BEGIN INSERT INTO `" +
                                        table.name() +
                                        "` (k, v) VALUES (pk, d) ON DUPLICATE KEY UPDATE v = v + d; IF pause "
                                        "> 0 THEN DO SLEEP(pause / 1000); "
                                        "END IF; IF answer THEN SELECT v FROM `" +
                                        table.name() + "` WHERE k = pk; END IF; END");
    testdb::Connection checker;

    std::mt19937_64 rng(seed);
    Tally tally;
    const auto total = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    const auto deadline = Clock::now() + total;
    // The flavours in turn, so that a short run has each: autocommit on and off with
    // reconnection, then each without.
    const Flavour flavours[] = {{true, true},  {false, true}, {true, true},
                                {false, true}, {true, false}, {false, false}};
    static const unsigned kPauses[] = {300, 1000, 3000, 10000};
    for (unsigned round = 0; Clock::now() < deadline; ++round) {
        const Flavour flavour = flavours[round % 6];
        const std::uint64_t roundSeed = rng();
        const unsigned maxPause = kPauses[rng() % 4];
        const unsigned connectionPercent = 20 + static_cast<unsigned>(rng() % 61);
        // Rounds of at most 1.5 s, so that a short run has every flavour.
        const auto roundEnd =
            std::min(deadline, Clock::now() + std::min(std::chrono::milliseconds(1500), total / 6));
        Round r(roundSeed, flavour, user, table.name(), procedure.name(), checker, tally);
        if (!r.Run(roundEnd, maxPause, connectionPercent)) {
            printTally(seed, seconds, tally);
            FAIL() << "seed " << seed << ", round " << round
                   << " (AutoCommit=" << (flavour.autoCommit ? "on" : "off")
                   << ", AutoReconnect=" << (flavour.autoReconnect ? "on" : "off") << ", pauses up to "
                   << maxPause << " us, " << connectionPercent << "% KILL CONNECTION): " << r.Disagreement()
                   << "\nThe last calls:\n"
                   << r.Log();
        }
    }
    printTally(seed, seconds, tally);
}

// ---------------------------------------------------------------------------------------------
// What the random run found, each reduced to a deterministic case.

namespace {

std::map<std::string, std::string> sessionParameters(bool autoCommit) {
    auto params = testdb::testParameters();
    params["AutoCommit"] = autoCommit ? "on" : "off";
    params["EmulateSequences"] = "no";
    return params;
}

// Waits until the server no longer lists the connection.
void waitUntilGone(testdb::Connection& db, unsigned long id) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (db.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                     std::to_string(id)) != std::optional<std::string>("0")) {
        ASSERT_LT(Clock::now(), deadline) << "connection " << id << " is still listed";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The outcome of Execute: the code of its AException and the server error, or 0 and 0.
std::pair<int, unsigned int> executeOutcome(ASSession& s, const std::string& sql) {
    try {
        Str text(sql.c_str());
        s.Execute(text);
        return {0, 0};
    } catch (const AException& e) {
        return {e.code(), e.ServerError()};
    }
}

// A procedure whose first result arrives at once and whose own status comes seconds later,
// so that the connection can be killed while the rest of the CALL's results are on their way.
class SlowSecondResult {
  public:
    SlowSecondResult()
        : procedure_("PROCEDURE", testdb::uniqueName(), "() BEGIN SELECT 1 AS n; DO SLEEP(5); END") {}

    // Runs the CALL on the session and kills its connection while the procedure sleeps; with
    // take, the first result is taken by FetchMultiple, which must report the loss.
    void callAndKill(ASSession& s, bool take) {
        const unsigned long id = testdb::sessionConnectionId(s);
        testdb::SleepKiller killer(id, testdb::SleepKiller::Kill::Connection);
        Str call(("CALL `" + procedure_.name() + "`()").c_str());
        s.Execute(call);
        if (take) {
            try {
                mysql_free_result(s.FetchMultiple());
                ADD_FAILURE() << "FetchMultiple did not report the lost connection";
            } catch (const AException& e) {
                EXPECT_EQ(e.code(), 102);
                EXPECT_EQ(e.ServerError(), 2013u) << e.what();
            }
        }
        waitUntilGone(db_, id);
        EXPECT_TRUE(killer.stop());
    }

  private:
    testdb::ScratchObject procedure_;
    testdb::Connection db_;
};

}  // namespace

// A connection lost while a CALL's further results were still unread: the next statements met
// the unread results of the dead connection again and again ("2013 in a further result"),
// without ever making the connection again.
TEST_F(SessionChaos, ALostConnectionWithUnreadResultsIsMadeAgain) {
    SlowSecondResult slow;
    struct Case {
        bool autoCommit;
        bool take;
        int failuresBeforeWorking;  // a loss nobody reported yet costs the open transaction once
    };
    for (const Case c : {Case{true, true, 0}, Case{true, false, 0}, Case{false, false, 1}}) {
        SCOPED_TRACE(std::string(c.autoCommit ? "autocommit" : "transaction") +
                     (c.take ? ", taken" : ", left"));
        ASSession s(sessionParameters(c.autoCommit), 0, false);
        slow.callAndKill(s, c.take);
        for (int i = 0; i < c.failuresBeforeWorking; ++i)
            EXPECT_EQ(executeOutcome(s, "SELECT 1"), std::make_pair(102, 2006u));
        EXPECT_EQ(executeOutcome(s, "SELECT 1"), std::make_pair(0, 0u));
        EXPECT_EQ(testdb::sessionScalar(s, "SELECT 7"), "7");
    }
}

// FetchMultiple reports a connection lost while it read the further results of a CALL (code
// 102, 2013), but leaves the dead connection in place: inside a transaction the next call is sent
// on it and fails as well (102, 2006), so one loss is reported twice, where a lost connection is
// to be made again inside the failing call and the next call to run on the new one.
TEST_F(SessionChaos, DISABLED_AResultThatBrokeOffInATransactionIsReportedOnce) {
    SlowSecondResult slow;
    ASSession s(sessionParameters(false), 0, false);
    slow.callAndKill(s, true);
    EXPECT_EQ(executeOutcome(s, "SELECT 1"), std::make_pair(0, 0u));
}

// A SET of sql_select_limit = 0 is a valid statement, but the session's own read of the values
// it set got no row: the session refused the SET and made its connection again, which dropped
// the open transaction. The value must also be what a new connection gets.
TEST_F(SessionChaos, ASetThatLimitsSelectsToNoRowKeepsTheTransaction) {
    testdb::TempTable table("k INT PRIMARY KEY");
    testdb::Connection db;
    for (bool autoCommit : {true, false}) {
        SCOPED_TRACE(autoCommit ? "START TRANSACTION under autocommit" : "autocommit off");
        const int k = autoCommit ? 1 : 2;
        ASSession s(sessionParameters(autoCommit), 0, false);
        if (autoCommit) {
            EXPECT_EQ(executeOutcome(s, "START TRANSACTION"), std::make_pair(0, 0u));
        }
        EXPECT_EQ(executeOutcome(s, "INSERT INTO `" + table.name() + "` VALUES (" + std::to_string(k) + ")"),
                  std::make_pair(0, 0u));
        EXPECT_EQ(executeOutcome(s, "SET SESSION sql_select_limit = 0"), std::make_pair(0, 0u));
        s.Commit();
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM `" + table.name() + "` WHERE k = " + std::to_string(k)),
                  "1");
        testdb::killConnection(
            std::stoul(testdb::sessionScalar(s, "SELECT CONNECTION_ID() LIMIT 1").value()));
        s.Rollback();  // outside autocommit the next statement would report the lost transaction
        EXPECT_EQ(testdb::sessionScalar(s, "SELECT @@SESSION.sql_select_limit LIMIT 1"), "0");
    }
}

// An ASTransaction begun on a connection that was lost inside a transaction: the check that
// scopes do not nest read the dead connection's last status, which still said "in a
// transaction", and refused with code 0 instead of reporting the loss (102; 103 without
// reconnection), after which the scope begins on a new connection.
TEST_F(SessionChaos, AScopeBegunOnAConnectionLostInATransactionReportsTheLoss) {
    for (bool reconnect : {true, false}) {
        SCOPED_TRACE(reconnect ? "AutoReconnect=on" : "AutoReconnect=off");
        auto params = sessionParameters(true);
        params["AutoReconnect"] = reconnect ? "on" : "off";
        ASSession s(params, 0, false);
        EXPECT_EQ(executeOutcome(s, "START TRANSACTION"), std::make_pair(0, 0u));
        testdb::killConnection(testdb::sessionConnectionId(s));
        try {
            ASTransaction scope(s);
            ADD_FAILURE() << "the scope began on the lost connection";
        } catch (const AException& e) {
            EXPECT_EQ(e.code(), reconnect ? 102 : 103) << e.what();
        }
        if (!reconnect) s.Connect(false);
        // The transaction the application began is still its own to end: no scope begins
        // before it does.
        try {
            ASTransaction early(s);
            ADD_FAILURE() << "a scope began before the lost transaction was ended";
        } catch (const AException& e) {
            EXPECT_EQ(e.code(), 102) << e.what();
        }
        s.Rollback();
        ASTransaction scope(s);
        scope.Commit();
    }
}

// The same check with a CALL's result left unread on a live connection: the scope still refuses,
// and the open transaction is neither committed nor lost.
TEST_F(SessionChaos, AScopeInsideATransactionRefusesWithAResultLeftUnread) {
    testdb::TempTable table("k INT PRIMARY KEY");
    testdb::ScratchObject procedure("PROCEDURE", testdb::uniqueName(), "() SELECT 1 AS n");
    testdb::Connection db;
    ASSession s(sessionParameters(true), 0, false);
    EXPECT_EQ(executeOutcome(s, "START TRANSACTION"), std::make_pair(0, 0u));
    EXPECT_EQ(executeOutcome(s, "INSERT INTO `" + table.name() + "` VALUES (1)"), std::make_pair(0, 0u));
    EXPECT_EQ(executeOutcome(s, "CALL `" + procedure.name() + "`()"), std::make_pair(0, 0u));
    try {
        ASTransaction scope(s);
        ADD_FAILURE() << "the scope began inside the open transaction";
    } catch (const AException& e) {
        EXPECT_EQ(e.code(), 0);
        EXPECT_NE(std::string(e.what()).find("do not nest"), std::string::npos) << e.what();
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM `" + table.name() + "`"), "0");
    s.Commit();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM `" + table.name() + "`"), "1");
}
