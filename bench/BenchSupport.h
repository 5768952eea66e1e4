#ifndef SQLREL_BENCH_BENCHSUPPORT_H
#define SQLREL_BENCH_BENCHSUPPORT_H

// What the benchmarks share: the server of SQLREL_TEST_DSN reached through the plain client
// library, the content of the benchmark rows, a checksum both sides of a comparison must
// agree on, timing and the printed verdicts.

#include <cfloat>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <mysql.h>

#include "basert/Int64.h"
#include "sqlrel/types/ASTime.h"

namespace bench {

// A failed run: thrown by Fail, so that what the run made (tables) is cleaned up on the way
// out; Main reports it.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void Fail(const std::string& message);

// Runs the benchmark's body; a Failure, an AException or another exception is written as
// "<program>: <text>" to standard error and gives status 1.
int Main(const std::function<int()>& body);

// The library's connection string of the server (SQLREL_TEST_DSN); fails when it is unset.
std::string Dsn();
// Its parts as the session reads them: UserName, Password, Database, Host, Port (and Tls
// "required" when OverTls()).
std::map<std::string, std::string> DsnParameters();
// SQLREL_BENCH_TLS=1: every connection of the benchmark, the session's and the plain ones, is
// encrypted.
bool OverTls();

struct MysqlCloser {
    void operator()(MYSQL* m) const { mysql_close(m); }
};
using Mysql = std::unique_ptr<MYSQL, MysqlCloser>;
struct ResultFreer {
    void operator()(MYSQL_RES* r) const { mysql_free_result(r); }
};
using MysqlResult = std::unique_ptr<MYSQL_RES, ResultFreer>;

// A plain client connection with the same character set as the library's sessions (and TLS when
// OverTls()).
Mysql Connect();
// Runs a statement and discards any result; fails on an error.
void Run(MYSQL* m, const std::string& sql);
// The first column of the first row as a number; -1 when there is none.
long long Scalar(MYSQL* m, const std::string& sql);
// Fails unless the name is letters, digits and _ (it is written into statements unquoted).
void CheckTableName(const std::string& table);
// "sqlrel_t_bench_<what>_<pid>_<time>": a table name no other run uses.
std::string UniqueTableName(const std::string& what);
// Drops the table when it is destroyed, however the run ends; a failure to drop it is only
// reported.
class TableGuard {
  public:
    explicit TableGuard(std::string table) : table_(std::move(table)) {}
    TableGuard(const TableGuard&) = delete;
    TableGuard& operator=(const TableGuard&) = delete;
    ~TableGuard();

  private:
    std::string table_;
};

// The columns of every benchmark table, and the content of row i (i >= 1): some NULLs in the
// nullable columns, a two-byte character in every label.
extern const char* const kColumns;
const unsigned kLabelSize = 32;

// A benchmark row read by the plain client side: the same values as the record, as plain data.
struct PlainRow {
    int id, grp;
    double price;
    long long total;
    bool totalNull;
    char label[kLabelSize + 1];
    bool labelNull;
    int at;
};

// Converts a row of (id, grp, price, total, label, at) the way the library does: atoi, atof,
// Int64::atoint64_t and ASTime::YYMMDDtoInt, with the library's null values. Inline: it is
// the plain side's inner loop.
inline void ReadPlainRow(MYSQL_ROW row, PlainRow& out) {
    out.id = row[0] ? std::atoi(row[0]) : INT_MIN;
    out.grp = row[1] ? std::atoi(row[1]) : INT_MIN;
    out.price = row[2] ? std::atof(row[2]) : -DBL_MAX;
    out.totalNull = !row[3];
    out.total = row[3] ? Int64::atoint64_t(row[3]) : 0;
    out.labelNull = !row[4];
    const std::size_t n = row[4] ? strnlen(row[4], kLabelSize) : 0;
    if (n) std::memcpy(out.label, row[4], n);
    out.label[n] = '\0';
    out.at = row[5] ? ASTime::YYMMDDtoInt(row[5]) : INT_MIN;
}
struct Row {
    int id = 0;
    int grp = 0;
    double price = 0;
    long long total = 0;
    bool totalNull = false;
    std::string label;
    bool labelNull = false;
    int at = 0;  // seconds since 1970 (UTC); INT_MIN for NULL
};
// Without `nullText`, total and label are never NULL (a record cache's copies cannot carry
// NULL in BIGINT and text columns: they come back as 0 and empty text).
Row MakeRow(long i, bool nullText = true);
// "(id,grp,price,total,label,at)" as the literal of a multi-row INSERT.
std::string RowLiteral(const Row& r);
// The DATETIME text of seconds since 1970 (UTC): "YYYY-MM-DD hh:mm:ss".
std::string DateTimeText(int seconds);
// Fills `table` (created when missing) with rows 1..n (MakeRow(i, nullText)) unless it already
// holds exactly n rows. With a primary key on id when `keyed`. Prints what it did.
void FillTable(MYSQL* m, const std::string& table, long n, bool keyed, bool nullText = true);

// The text table: four TEXT columns (t1 to t4) of 5 to 20 bytes, row i the same in every run.
extern const char* const kTextColumns;
// Fills `table` (created when missing) with n rows unless it already holds exactly n rows.
// Prints what it did.
void FillTextTable(MYSQL* m, const std::string& table, long n);

// Order-sensitive checksum of converted values. Every side of a comparison adds the same
// values in the same order, so a wrong load or a wrong conversion changes the sum. It mixes a
// word at a time (texts eight bytes at a time), so that it adds little to the timed loops it
// sits in: the work measured is loading the values, not summing them.
struct Checksum {
    std::uint64_t h = 1469598103934665603ULL;
    void Add(std::uint64_t v);
    void AddDouble(double d);
    void AddText(const char* s);
    // One row's values: id, grp, price, total (all ones for NULL), label ("<null>" for NULL),
    // at.
    void AddRow(int id, int grp, double price, bool totalNull, long long total, const char* label, int at);
};

// A field of /proc/self/status in kB: VmHWM (peak resident memory) or VmRSS (now).
long StatusKb(const char* field);

double Median(std::vector<double> v);
// Two sides measured in pairs, a[k] and b[k] run one right after the other, so that a slow
// spell of the machine falls on both sides of a pair: prints "  <label>:" and every a[k] / b[k]
// on one line, and returns their median.
double PairedRatio(const char* label, const std::vector<double>& a, const std::vector<double>& b);

class Stopwatch {
  public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    double Ms() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    }

  private:
    std::chrono::steady_clock::time_point start_;
};

// Prints "<label>: <value> (goal <= goal: met)" (or >=, <, missed) and returns whether the goal
// is met. The "(goal" lines are what scripts/bench.sh collects into its closing summary.
bool ReportAtMost(const std::string& label, double value, double goal, const char* unit = "");
bool ReportAtLeast(const std::string& label, double value, double goal, const char* unit = "");
bool ReportBelow(const std::string& label, double value, double goal, const char* unit = "");

// A positive count from a command-line value; fails otherwise.
long PositiveNumber(const std::string& option, const std::string& value);

}  // namespace bench

#endif
