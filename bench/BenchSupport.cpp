/*
 * Gives the benchmark programs their shared plumbing: connections built from SQLREL_TEST_DSN,
 * tables filled with reproducible rows, a checksum, timing figures and printed verdicts, with Fail
 * throwing a Failure that Main turns into a message and status 1. FillTable and FillTextTable
 * rebuild a table only when its row count differs from the one asked for; MakeRow, RowLiteral and
 * DateTimeText turn a row number into an INSERT literal. Checksum keeps one 64-bit state h that
 * Add mixes a word at a time, and AddRow fixes the order of a row's values.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include <unistd.h>

#include "basert/AException.h"
#include "basert/Str.h"
#include "sqlrel/session/ASSession.h"

namespace bench {

const char* const kColumns = "id INT, grp INT, price DOUBLE, total BIGINT, label VARCHAR(32), at DATETIME";

void Fail(const std::string& message) {
    throw Failure(message);
}

int Main(const std::function<int()>& body) {
    std::string text;
    try {
        return body();
    } catch (const Failure& e) {
        text = e.what();
    } catch (const AException& e) {
        text = std::string("AException: ") + e.what();
    } catch (const std::exception& e) {
        text = std::string("exception: ") + e.what();
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
    return 1;
}

std::string Dsn() {
    const char* dsn = std::getenv("SQLREL_TEST_DSN");
    if (!dsn || !*dsn)
        Fail(
            "SQLREL_TEST_DSN is not set; start the server with scripts/testdb.sh start and set it to the "
            "connection string it prints (or run scripts/bench.sh)");
    return dsn;
}

bool OverTls() {
    const char* tls = std::getenv("SQLREL_BENCH_TLS");
    // Only the exact text 1 turns TLS on; yes or true leave it off.
    return tls && std::strcmp(tls, "1") == 0;
}

std::map<std::string, std::string> DsnParameters() {
    std::map<std::string, std::string> p = ASSession::ParseConnectionString(Str(Dsn()));
    if (OverTls()) p["Tls"] = "required";
    return p;
}

Mysql Connect() {
    std::map<std::string, std::string> p = DsnParameters();
    Mysql m(mysql_init(nullptr));
    if (!m) Fail("mysql_init failed");
    mysql_options(m.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    my_bool tls = OverTls();
    mysql_options(m.get(), MYSQL_OPT_SSL_ENFORCE, &tls);
    const std::string host = p["Host"].empty() ? "127.0.0.1" : p["Host"];
    if (!mysql_real_connect(m.get(), host.c_str(), p["UserName"].c_str(), p["Password"].c_str(),
                            p["Database"].c_str(), static_cast<unsigned>(std::atoi(p["Port"].c_str())),
                            nullptr, 0))
        Fail(std::string("cannot connect: ") + mysql_error(m.get()));
    // A null cipher means the link came up unencrypted, so TLS is checked on the live connection
    // as well as requested.
    if (tls && !mysql_get_ssl_cipher(m.get())) Fail("the connection is not encrypted although SQLREL_BENCH_TLS=1");
    return m;
}

void Run(MYSQL* m, const std::string& sql) {
    if (mysql_query(m, sql.c_str()) != 0)
        Fail("statement failed (" + std::string(mysql_error(m)) + "): " + sql.substr(0, 200));
    MysqlResult r(mysql_store_result(m));
}

long long Scalar(MYSQL* m, const std::string& sql) {
    // Failure, no result, an empty set and a NULL value all give -1, which differs from any
    // non-negative n FillTable compares it with, so such a table is refilled.
    if (mysql_query(m, sql.c_str()) != 0) return -1;
    MysqlResult r(mysql_store_result(m));
    if (!r) return -1;
    MYSQL_ROW row = mysql_fetch_row(r.get());
    return row && row[0] ? std::atoll(row[0]) : -1;
}

void CheckTableName(const std::string& table) {
    if (table.empty()) Fail("a table name is needed");
    for (char c : table)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            Fail("table names are letters, digits and _, not " + table);
}

std::string UniqueTableName(const std::string& what) {
    return "sqlrel_t_bench_" + what + "_" + std::to_string(getpid()) + "_" +
           std::to_string(std::time(nullptr));
}

TableGuard::~TableGuard() {
    try {
        Mysql m = Connect();
        Run(m.get(), "DROP TABLE IF EXISTS `" + table_ + "`");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: table %s is left behind: %s\n", program_invocation_short_name,
                     table_.c_str(), e.what());
    }
}

// Row 194 with nullText: grp 194, price 194.25, total NULL since 194 = 2 * 97, label set, at not
// NULL since 194 % 89 = 16; row 200 has a NULL label and total 200000600. Without nullText only at
// can be NULL, on every 89th row.
Row MakeRow(long i, bool nullText) {
    Row r;
    r.id = static_cast<int>(i);
    r.grp = static_cast<int>(i % 1000);
    r.price = static_cast<double>(i) + 0.25;
    r.totalNull = nullText && i % 97 == 0;
    r.total = r.totalNull ? 0 : i * 1000003LL;
    r.labelNull = nullText && i % 100 == 0;
    if (!r.labelNull) r.label = "label-" + std::to_string(i) + "-\xC3\xA9";
    r.at = i % 89 == 0 ? INT_MIN : static_cast<int>(946684800 + i * 37);
    return r;
}

std::string DateTimeText(int seconds) {
    char text[32];
    const std::time_t t = seconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

std::string RowLiteral(const Row& r) {
    std::string s = "(" + std::to_string(r.id) + "," + std::to_string(r.grp) + ",";
    s += std::to_string(static_cast<long long>(r.price)) + ".25,";  // every price ends in .25
    s += r.totalNull ? std::string("NULL") : std::to_string(r.total);
    s += ",";
    s += r.labelNull ? std::string("NULL") : "'" + r.label + "'";
    s += ",";
    s += r.at == INT_MIN ? std::string("NULL") : "'" + DateTimeText(r.at) + "'";
    s += ")";
    return s;
}

void FillTable(MYSQL* m, const std::string& table, long n, bool keyed, bool nullText) {
    Run(m, "CREATE TABLE IF NOT EXISTS `" + table + "` (" + kColumns + (keyed ? ", PRIMARY KEY (id)" : "") +
               ") ENGINE=InnoDB");
    // An exact count is taken as already filled; any other count, a partial fill included, leads
    // to TRUNCATE and a full refill.
    if (Scalar(m, "SELECT COUNT(*) FROM `" + table + "`") == n) {
        std::printf("table %s already holds %ld rows\n", table.c_str(), n);
        std::fflush(stdout);
        return;
    }
    const Stopwatch watch;
    Run(m, "TRUNCATE TABLE `" + table + "`");
    // With autocommit off all batches form one transaction, ended by the COMMIT below; autocommit
    // is then restored for later statements on this connection.
    Run(m, "SET autocommit = 0");
    const long batch = 2000;
    // n = 4500 gives INSERTs of rows 1..2000, 2001..4000 and 4001..4500; the inner bound i <= n
    // cuts the last batch short.
    for (long first = 1; first <= n; first += batch) {
        std::string sql = "INSERT INTO `" + table + "` VALUES ";
        for (long i = first; i < first + batch && i <= n; ++i) {
            if (i != first) sql += ",";
            sql += RowLiteral(MakeRow(i, nullText));
        }
        Run(m, sql);
    }
    Run(m, "COMMIT");
    Run(m, "SET autocommit = 1");
    std::printf("filled table %s with %ld rows in %.1f s\n", table.c_str(), n, watch.Ms() / 1000.0);
    std::fflush(stdout);
}

const char* const kTextColumns = "t1 TEXT, t2 TEXT, t3 TEXT, t4 TEXT";

void FillTextTable(MYSQL* m, const std::string& table, long n) {
    Run(m, "CREATE TABLE IF NOT EXISTS `" + table + "` (" + kTextColumns +
               ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
    if (Scalar(m, "SELECT COUNT(*) FROM `" + table + "`") == n) {
        std::printf("table %s already holds %ld rows\n", table.c_str(), n);
        std::fflush(stdout);
        return;
    }
    const Stopwatch watch;
    Run(m, "TRUNCATE TABLE `" + table + "`");
    // Column k of row i: its number, then letters, 5 to 20 bytes in all.
    std::string columns;
    for (int k = 1; k <= 4; ++k) {
        if (k > 1) columns += ", ";
        // For k = 1 and seq = 3 the length is 5 + 21 % 16 = 10, giving 1-3-abcdef; the modulus
        // keeps every length between 5 and 20.
        columns += "LEFT(CONCAT(" + std::to_string(k) +
                   ", '-', seq, '-', 'abcdefghijklmnopqrstuvwxyz'), 5 + (seq * " + std::to_string(2 * k + 5) +
                   ") % 16)";
    }
    const long batch = 100000;
    for (long first = 1; first <= n; first += batch) {
        const long last = std::min(n, first + batch - 1);
        // Rows come from the server's seq_<first>_to_<last> table, whose column seq runs over the
        // batch; n = 250000 gives three INSERTs, the last covering 200001..250000.
        Run(m, "INSERT INTO `" + table + "` SELECT " + columns + " FROM seq_" + std::to_string(first) +
                   "_to_" + std::to_string(last));
    }
    std::printf("filled table %s with %ld rows in %.1f s\n", table.c_str(), n, watch.Ms() / 1000.0);
    std::fflush(stdout);
}

void Checksum::Add(std::uint64_t v) {
    // Multiplying by an odd number is one-to-one, and the shift folds the high bits back, so
    // every bit of every word reaches the sum and the order of the words counts.
    h = (h ^ v) * 0x100000001B3ULL;
    h ^= h >> 29;
}

void Checksum::AddDouble(double d) {
    std::uint64_t v;
    // The bit pattern is summed, so two sides agree only if their conversions give the identical
    // double, down to the sign of zero.
    std::memcpy(&v, &d, 8);
    Add(v);
}

void Checksum::AddText(const char* s) {
    const std::size_t n = std::strlen(s);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s + i, 8);
        Add(word);
    }
    std::uint64_t tail = 0;
    // The last 0 to 7 bytes go into a zeroed word in native byte order; with none left the word is
    // 0.
    std::memcpy(&tail, s + i, n - i);
    Add(tail);
    // The length closes each text, so where one text ends stays in the sum: abcdefgh adds its
    // word, a zero tail and 8.
    Add(n);
}

void Checksum::AddRow(int id, int grp, double price, bool totalNull, long long total, const char* label,
                      int at) {
    Add(static_cast<std::uint32_t>(id));
    Add(static_cast<std::uint32_t>(grp));
    AddDouble(price);
    // A NULL adds all ones whatever total holds, so sides that keep different values behind the
    // flag still agree.
    Add(totalNull ? 0xFFFFFFFFFFFFFFFFULL : static_cast<std::uint64_t>(total));
    AddText(label ? label : "<null>");
    Add(static_cast<std::uint32_t>(at));
}

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        // The colon must follow the name directly, so VmHWM matches only its own line; atol skips
        // the spaces after it and stops at kB.
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    }
    return -1;
}

// Taken by value, so the sort leaves the caller's vector alone; {3, 1, 4, 2} sorts to {1, 2, 3, 4}
// and gives 2.5.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double PairedRatio(const char* label, const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) Fail("the two sides ran a different number of times");
    std::vector<double> ratios;
    std::printf("  %s:", label);
    for (std::size_t k = 0; k < a.size(); ++k) {
        ratios.push_back(a[k] / b[k]);
        std::printf(" %.3f", ratios.back());
    }
    std::printf("\n");
    return Median(ratios);
}

namespace {

bool Report(const std::string& label, double value, const char* relation, double goal, bool met,
            const char* unit) {
    std::printf("%s: %.3f%s (goal %s %g%s: %s)\n", label.c_str(), value, unit, relation, goal, unit,
                met ? "met" : "missed");
    std::fflush(stdout);
    return met;
}

}  // namespace

bool ReportAtMost(const std::string& label, double value, double goal, const char* unit) {
    return Report(label, value, "<=", goal, value <= goal, unit);
}

bool ReportAtLeast(const std::string& label, double value, double goal, const char* unit) {
    return Report(label, value, ">=", goal, value >= goal, unit);
}

bool ReportBelow(const std::string& label, double value, double goal, const char* unit) {
    return Report(label, value, "<", goal, value < goal, unit);
}

long PositiveNumber(const std::string& option, const std::string& value) {
    // strtol sets errno only on failure, so it is cleared first; the checks then reject empty
    // text, trailing characters such as 12x, overflow, zero and negatives.
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    if (errno != 0 || end == value.c_str() || *end != '\0' || n < 1)
        Fail(option + " needs a positive number, not \"" + value + "\"");
    return n;
}

}  // namespace bench
