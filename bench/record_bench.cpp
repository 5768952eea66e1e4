// A record round trip: ASSession::Insert of one record, then ASSession::Select of it by its
// key, against mysql_query of the same two statement texts built by hand (and
// mysql_store_result and mysql_fetch_row converting the selected row into a struct).
//
//   record_bench [--rounds N] [--repeat K] [--batch B]
//
// Both sides run on one connection each with autocommit off (the session's default) and
// commit after every B round trips. Each run gives every side N round trips on fresh keys,
// the sides taking turns batch by batch; the ratio is the median over the runs of the two
// sides' times in the same run. Before timing, the hand-built texts are checked against the
// session's own and a round trip is checked value by value; both sides must agree on a
// checksum of what they read back. The table is made for the run and dropped.

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <mysql.h>

#include "BenchRecord.h"
#include "BenchSupport.h"
#include "basert/AException.h"
#include "basert/Int64.h"
#include "basert/Str.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASTime.h"

using namespace bench;

namespace {

struct Options {
    long rounds = 5000;
    int repeat = 9;
    long batch = 100;
};

// The plain client side: statement texts written with snprintf and the client's escaping.
class PlainSide {
  public:
    explicit PlainSide(const std::string& table) : m_(Connect()), table_(table) {
        Run(m_.get(), "SET AUTOCOMMIT=0");
    }

    std::string InsertText(const Row& r) {
        std::string s =
            "INSERT INTO `" + table_ + "` (`id`, `grp`, `price`, `total`, `label`, `at`) VALUES (";
        char number[40];
        std::snprintf(number, sizeof number, "'%d', '%d', '%.15g', ", r.id, r.grp, r.price);
        s += number;
        if (r.totalNull) {
            s += "NULL, ";
        } else {
            std::snprintf(number, sizeof number, "'%lld', ", r.total);
            s += number;
        }
        if (r.labelNull) {
            s += "NULL, ";
        } else {
            char escaped[2 * kLabelSize + 1];
            const unsigned long n = mysql_real_escape_string(m_.get(), escaped, r.label.c_str(),
                                                             static_cast<unsigned long>(r.label.size()));
            s += '\'';
            s.append(escaped, n);
            s += "', ";
        }
        s += r.at == INT_MIN ? std::string("NULL") : "'" + DateTimeText(r.at) + "'";
        s += ")";
        return s;
    }

    std::string SelectText(int id) {
        char key[16];
        std::snprintf(key, sizeof key, "%d", id);
        return "SELECT `id`, `grp`, `price`, `total`, `label`, `at` FROM `" + table_ + "` WHERE `id`='" +
               key + "' FOR UPDATE";
    }

    // Inserts the row, reads it back into `out`; false when the select found nothing.
    bool RoundTrip(const Row& r, PlainRow& out) {
        const std::string insert = InsertText(r);
        if (mysql_query(m_.get(), insert.c_str()) != 0) Fail(mysql_error(m_.get()));
        const std::string select = SelectText(r.id);
        if (mysql_query(m_.get(), select.c_str()) != 0) Fail(mysql_error(m_.get()));
        MysqlResult res(mysql_store_result(m_.get()));
        if (!res) Fail(mysql_error(m_.get()));
        MYSQL_ROW row = mysql_fetch_row(res.get());
        if (!row) return false;
        ReadPlainRow(row, out);
        return true;
    }

    void Commit() { Run(m_.get(), "COMMIT"); }

  private:
    Mysql m_;
    std::string table_;
};

void AddPlain(Checksum& sum, const PlainRow& v) {
    sum.AddRow(v.id, v.grp, v.price, v.totalNull, v.total, v.labelNull ? nullptr : v.label, v.at);
}

void AddExpected(Checksum& sum, const Row& r) {
    sum.AddRow(r.id, r.grp, r.price, r.totalNull, r.total, r.labelNull ? nullptr : r.label.c_str(), r.at);
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail("missing value after " + a);
            return argv[++i];
        };
        if (a == "--rounds") {
            o.rounds = PositiveNumber(a, value());
        } else if (a == "--repeat") {
            o.repeat = static_cast<int>(std::min(PositiveNumber(a, value()), 1000L));
        } else if (a == "--batch") {
            o.batch = PositiveNumber(a, value());
        } else {
            Fail("unknown argument " + a + "; usage: record_bench [--rounds N] [--repeat K] [--batch B]");
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    return Main([&] {
        const Options o = Parse(argc, argv);
        const std::string table = UniqueTableName("record");
        {
            Mysql m = Connect();
            Run(m.get(), "CREATE TABLE `" + table + "` (" + kColumns + ", PRIMARY KEY (id)) ENGINE=InnoDB");
        }
        TableGuard guard(table);

        std::map<std::string, std::string> parameters = DsnParameters();
        parameters["EmulateSequences"] = "no";
        ASSession session(parameters, 0, false);
        BenchRecord rec(table, true);
        PlainSide plain(table);
        PlainRow out{};

        // The same texts on both sides, for rows with and without NULLs; a round trip through
        // the session gives back every value.
        long key = 0;
        for (long i : {1L, 89L * 97L * 100L}) {
            const Row r = MakeRow(i);
            rec.Set(r);
            const std::string mine = session.InsertQuery(rec, 0).str();
            if (mine != plain.InsertText(r))
                Fail("INSERT texts differ:\n" + mine + "\n" + plain.InsertText(r));
            const std::string select = session.SelectQuery(rec, 0).str();
            if (select != plain.SelectText(r.id))
                Fail("SELECT texts differ:\n" + select + "\n" + plain.SelectText(r.id));
            session.Insert(rec);
            rec.SetNull();
            rec.id = Int(r.id);
            if (session.Select(rec) != 1) Fail("the session's Select found no row");
            Checksum got, want;
            rec.AddTo(got);
            AddExpected(want, r);
            if (got.h != want.h) Fail("the session read back other values than it inserted");
            key = std::max(key, i);
        }
        session.Commit();

        // A run gives each side N round trips. The sides take turns by batches (a batch ends
        // with its commit), the one going first swapped each batch, so that both meet the
        // machine in the same state. Each batch's rows are made before its clock starts, on
        // keys above every key so far, so that both sides append to the end of the table.
        // What one side of a run read, what it should have read, and its time.
        struct SideRun {
            Checksum read, expected;
            double ms = 0;
        };
        const int kSession = 0, kPlain = 1;
        std::vector<double> libraryMs, plainMs;
        std::vector<Row> rows(static_cast<std::size_t>(o.batch));
        for (int k = 0; k < o.repeat; ++k) {
            SideRun run[2];
            for (long first = 0, b = 0; first < o.rounds; first += o.batch, ++b) {
                rows.resize(static_cast<std::size_t>(std::min(o.batch, o.rounds - first)));
                for (int s = 0; s < 2; ++s) {
                    const int side = (s + b + k) % 2 == 0 ? kSession : kPlain;
                    for (Row& r : rows) {
                        r = MakeRow(++key);
                        AddExpected(run[side].expected, r);
                    }
                    const Stopwatch watch;
                    for (const Row& r : rows) {
                        if (side == kSession) {
                            rec.Set(r);
                            session.Insert(rec);
                            if (session.Select(rec) != 1) Fail("the session's Select found no row");
                            rec.AddTo(run[side].read);
                        } else {
                            if (!plain.RoundTrip(r, out)) Fail("the plain select found no row");
                            AddPlain(run[side].read, out);
                        }
                    }
                    if (side == kSession) {
                        session.Commit();
                    } else {
                        plain.Commit();
                    }
                    run[side].ms += watch.Ms();
                }
            }
            libraryMs.push_back(run[kSession].ms);
            plainMs.push_back(run[kPlain].ms);
            if (run[kSession].read.h != run[kSession].expected.h) Fail("the session read back other values");
            if (run[kPlain].read.h != run[kPlain].expected.h) Fail("the plain side read back other values");
        }

        const double lib = Median(libraryMs), pl = Median(plainMs);
        const double perRound = 1000.0 / static_cast<double>(o.rounds);  // ms per run -> us per round
        std::printf(
            "record round trip (Insert, then Select by key): %ld round trips per run, %d runs per side, "
            "commit every %ld\n",
            o.rounds, o.repeat, o.batch);
        std::printf("  plain C API        %9.1f ms (%.1f us per round trip)\n", pl, pl * perRound);
        std::printf("  ASSession          %9.1f ms (%.1f us per round trip)\n", lib, lib * perRound);
        ReportAtMost("ratio session/plain C API", PairedRatio("session/plain by run", libraryMs, plainMs), 1.05);
        return 0;
    });
}
