// Loading a whole table through a cursor into a domain, against a plain loop over the client
// library that stores the result and converts the same columns into program variables.
//
//   cursor_bench [--rows N] [--repeat K] [--table NAME] [--drop]
//
// The table (int, int, double, bigint, varchar(32), datetime) is filled once with N rows and
// kept; --drop removes it at the end. Each run of each side is a child process of its own,
// so that its peak memory (VmHWM) is that side's alone. Both sides use the same conversions
// (atoi, atof, Int64::atoint64_t, ASTime::YYMMDDtoInt) and must agree on a checksum of every
// value, so a wrong load fails the run. The server comes from SQLREL_TEST_DSN.

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <mysql.h>

#include "basert/AException.h"
#include "basert/Int64.h"
#include "basert/Str.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ASVStr.h"

namespace {

const char* kColumns = "id INT, grp INT, price DOUBLE, total BIGINT, label VARCHAR(32), at DATETIME";
const unsigned kLabelSize = 32;

struct Options {
    long rows = 1000000;
    int repeat = 5;
    std::string table;
    bool drop = false;
    std::string side;  // set in a child: "cursor" or "plain"
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "cursor_bench: %s\n", message.c_str());
    std::exit(1);
}

std::string Dsn() {
    const char* dsn = std::getenv("SQLREL_TEST_DSN");
    if (!dsn || !*dsn)
        Fail(
            "SQLREL_TEST_DSN is not set; start the server with scripts/testdb.sh start and set it to the "
            "connection string it prints (or run scripts/bench.sh)");
    return dsn;
}

// A plain client connection with the same character set as the library's sessions.
MYSQL* Connect() {
    std::map<std::string, std::string> p = ASSession::ParseConnectionString(Str(Dsn()));
    MYSQL* m = mysql_init(nullptr);
    if (!m) Fail("mysql_init failed");
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const std::string host = p["Host"].empty() ? "127.0.0.1" : p["Host"];
    if (!mysql_real_connect(m, host.c_str(), p["UserName"].c_str(), p["Password"].c_str(),
                            p["Database"].c_str(), static_cast<unsigned>(std::atoi(p["Port"].c_str())),
                            nullptr, 0))
        Fail(std::string("cannot connect: ") + mysql_error(m));
    return m;
}

void Run(MYSQL* m, const std::string& sql) {
    if (mysql_query(m, sql.c_str()) != 0)
        Fail("statement failed (" + std::string(mysql_error(m)) + "): " + sql.substr(0, 200));
    if (MYSQL_RES* r = mysql_store_result(m)) mysql_free_result(r);
}

long long Scalar(MYSQL* m, const std::string& sql) {
    if (mysql_query(m, sql.c_str()) != 0) return -1;
    MYSQL_RES* r = mysql_store_result(m);
    if (!r) return -1;
    MYSQL_ROW row = mysql_fetch_row(r);
    long long v = row && row[0] ? std::atoll(row[0]) : -1;
    mysql_free_result(r);
    return v;
}

// The deterministic content of row i, with some NULLs in the nullable columns.
std::string RowValues(long i) {
    char at[32];
    const std::time_t seconds = 946684800 + i * 37;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    std::strftime(at, sizeof at, "'%Y-%m-%d %H:%M:%S'", &tm);
    std::string s =
        "(" + std::to_string(i) + "," + std::to_string(i % 1000) + "," + std::to_string(i) + ".25,";
    s += i % 97 == 0 ? std::string("NULL") : std::to_string(i * 1000003LL);
    s += ",";
    s += i % 100 == 0 ? std::string("NULL") : "'label-" + std::to_string(i) + "-\xC3\xA9'";
    s += ",";
    s += i % 89 == 0 ? std::string("NULL") : std::string(at);
    s += ")";
    return s;
}

void Fill(const Options& o) {
    MYSQL* m = Connect();
    Run(m, "CREATE TABLE IF NOT EXISTS `" + o.table + "` (" + kColumns + ") ENGINE=InnoDB");
    const long long have = Scalar(m, "SELECT COUNT(*) FROM `" + o.table + "`");
    if (have == o.rows) {
        std::printf("table %s already holds %ld rows\n", o.table.c_str(), o.rows);
    } else {
        const auto start = std::chrono::steady_clock::now();
        Run(m, "TRUNCATE TABLE `" + o.table + "`");
        Run(m, "SET autocommit = 0");
        const long batch = 2000;
        for (long first = 1; first <= o.rows; first += batch) {
            std::string sql = "INSERT INTO `" + o.table + "` VALUES ";
            for (long i = first; i < first + batch && i <= o.rows; ++i) {
                if (i != first) sql += ",";
                sql += RowValues(i);
            }
            Run(m, sql);
        }
        Run(m, "COMMIT");
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("filled table %s with %ld rows in %.1f s\n", o.table.c_str(), o.rows, s);
    }
    std::fflush(stdout);
    mysql_close(m);
}

// Order-sensitive checksum of one row's converted values.
struct Checksum {
    std::uint64_t h = 1469598103934665603ULL;
    void Add(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ULL;
        }
    }
    void AddDouble(double d) {
        std::uint64_t v;
        std::memcpy(&v, &d, 8);
        Add(v);
    }
    void AddText(const char* s) {
        for (; *s; ++s) {
            h ^= static_cast<unsigned char>(*s);
            h *= 1099511628211ULL;
        }
        Add(0);
    }
};

// A field of /proc/self/status in kB: VmHWM (peak resident memory) or VmRSS (now).
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    }
    return -1;
}

struct Result {
    double ms = 0;
    long rows = 0;
    std::uint64_t checksum = 0;
    long peakKb = 0;
    long baseKb = 0;  // resident memory once connected, before the load
    long long bufferBytes = 0;
};

class BenchRecord : public ASDomain {
  public:
    explicit BenchRecord(const std::string& table) : ASDomain(Str(table), Str("")) {
        AddColumn(aId, id);
        AddColumn(aGrp, grp);
        AddColumn(aPrice, price);
        AddColumn(aTotal, total);
        AddColumn(aLabel, label);
        AddColumn(aAt, at);
    }
    ASInt id, grp;
    ASDouble price;
    ASInt64 total;
    ASVStr label{kLabelSize};
    ASTime at{0};
    ASAttribute aId{Str("id")}, aGrp{Str("grp")}, aPrice{Str("price")}, aTotal{Str("total")},
        aLabel{Str("label")}, aAt{Str("at")};
};

Result RunCursor(const Options& o) {
    // One connection, like the plain side: no sequence connection.
    std::map<std::string, std::string> parameters = ASSession::ParseConnectionString(Str(Dsn()));
    parameters["EmulateSequences"] = "no";
    ASSession session(parameters, 0, false);
    BenchRecord rec(o.table);
    Result r;
    r.baseKb = StatusKb("VmRSS");
    Checksum sum;
    const auto start = std::chrono::steady_clock::now();
    {
        ASCursor c(&session);
        while (c.Fetch(rec)) {
            sum.Add(static_cast<std::uint32_t>(int(rec.id)));
            sum.Add(static_cast<std::uint32_t>(int(rec.grp)));
            sum.AddDouble(double(rec.price));
            sum.Add(rec.total.IsNull() ? 0xFFFFFFFFFFFFFFFFULL
                                       : static_cast<std::uint64_t>((long long)rec.total));
            sum.AddText(rec.label.IsNull() ? "<null>" : rec.label.str());
            sum.Add(static_cast<std::uint32_t>(int(rec.at)));
            ++r.rows;
        }
        r.bufferBytes =
            static_cast<long long>(c.GetAmount()) * c.CellsPerRow() * static_cast<long long>(sizeof(UU));
    }
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    r.checksum = sum.h;
    r.peakKb = StatusKb("VmHWM");
    return r;
}

Result RunPlain(const Options& o) {
    MYSQL* m = Connect();
    const std::string sql = "SELECT id, grp, price, total, label, at FROM `" + o.table + "`";
    Result r;
    r.baseKb = StatusKb("VmRSS");
    Checksum sum;
    const auto start = std::chrono::steady_clock::now();
    {
        if (mysql_query(m, sql.c_str()) != 0) Fail(mysql_error(m));
        MYSQL_RES* res = mysql_store_result(m);
        if (!res) Fail(mysql_error(m));
        struct {
            int id, grp;
            double price;
            long long total;
            bool totalNull;
            char label[kLabelSize + 1];
            bool labelNull;
            int at;
        } v;
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            v.id = row[0] ? std::atoi(row[0]) : INT_MIN;
            v.grp = row[1] ? std::atoi(row[1]) : INT_MIN;
            v.price = row[2] ? std::atof(row[2]) : -DBL_MAX;
            v.totalNull = !row[3];
            v.total = row[3] ? Int64::atoint64_t(row[3]) : 0;
            v.labelNull = !row[4];
            if (row[4]) {
                const std::size_t n = strnlen(row[4], kLabelSize);
                std::memcpy(v.label, row[4], n);
                v.label[n] = '\0';
            }
            v.at = row[5] ? ASTime::YYMMDDtoInt(row[5]) : INT_MIN;

            sum.Add(static_cast<std::uint32_t>(v.id));
            sum.Add(static_cast<std::uint32_t>(v.grp));
            sum.AddDouble(v.price);
            sum.Add(v.totalNull ? 0xFFFFFFFFFFFFFFFFULL : static_cast<std::uint64_t>(v.total));
            sum.AddText(v.labelNull ? "<null>" : v.label);
            sum.Add(static_cast<std::uint32_t>(v.at));
            ++r.rows;
        }
        mysql_free_result(res);
    }
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    r.checksum = sum.h;
    r.peakKb = StatusKb("VmHWM");
    mysql_close(m);
    return r;
}

// Runs one side in a child process of its own and reads its result line.
Result RunChild(const char* self, const Options& o, const std::string& side) {
    int fds[2];
    if (pipe(fds) != 0) Fail("pipe failed");
    const std::string rows = std::to_string(o.rows);
    const pid_t pid = fork();
    if (pid < 0) Fail("fork failed");
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        const char* argv[] = {self,         "--side",  side.c_str(),    "--rows",
                              rows.c_str(), "--table", o.table.c_str(), nullptr};
        execv(self, const_cast<char* const*>(argv));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("the " + side + " run failed: " + out);
    Result r;
    unsigned long long checksum = 0;
    if (std::sscanf(out.c_str(), "ms=%lf rows=%ld checksum=%llu peak_kb=%ld base_kb=%ld buffer=%lld", &r.ms,
                    &r.rows, &checksum, &r.peakKb, &r.baseKb, &r.bufferBytes) != 6)
        Fail("unreadable result of the " + side + " run: " + out);
    r.checksum = checksum;
    return r;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double MiB(double kb) {
    return kb / 1024.0;
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail("missing value after " + a);
            return argv[++i];
        };
        if (a == "--rows") {
            o.rows = std::atol(value().c_str());
        } else if (a == "--repeat") {
            o.repeat = std::atoi(value().c_str());
        } else if (a == "--table") {
            o.table = value();
        } else if (a == "--drop") {
            o.drop = true;
        } else if (a == "--side") {
            o.side = value();
        } else {
            Fail("unknown argument " + a +
                 "; usage: cursor_bench [--rows N] [--repeat K] [--table NAME] [--drop]");
        }
    }
    if (o.rows < 1 || o.repeat < 1) Fail("--rows and --repeat must be at least 1");
    if (o.table.empty())
        o.table = "sqlrel_t_bench_" + std::to_string(getpid()) + "_" + std::to_string(std::time(nullptr));
    for (char c : o.table)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            Fail("table names are letters, digits and _");
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    try {
        if (!o.side.empty()) {
            if (o.side != "cursor" && o.side != "plain") Fail("--side is cursor or plain");
            const Result r = o.side == "cursor" ? RunCursor(o) : RunPlain(o);
            std::printf("ms=%.3f rows=%ld checksum=%llu peak_kb=%ld base_kb=%ld buffer=%lld\n", r.ms, r.rows,
                        static_cast<unsigned long long>(r.checksum), r.peakKb, r.baseKb, r.bufferBytes);
            return 0;
        }

        Fill(o);
        std::vector<double> cursorMs, plainMs;
        // Peak resident memory of the process, and its growth over the process once connected
        // (what the load itself costs): the largest of the runs.
        long cursorPeak = 0, plainPeak = 0, cursorGrowth = 0, plainGrowth = 0;
        long long buffer = 0;
        std::uint64_t checksum = 0;
        bool haveChecksum = false;
        for (int k = 0; k < o.repeat; ++k) {
            // Alternate which side goes first, so that neither always meets a warmer server.
            const char* order[2] = {k % 2 ? "plain" : "cursor", k % 2 ? "cursor" : "plain"};
            for (const char* side : order) {
                const Result r = RunChild("/proc/self/exe", o, side);
                if (r.rows != o.rows)
                    Fail(std::string(side) + " loaded " + std::to_string(r.rows) + " rows, not " +
                         std::to_string(o.rows));
                if (!haveChecksum) checksum = r.checksum;
                haveChecksum = true;
                if (r.checksum != checksum) Fail("the two sides loaded different values (checksums differ)");
                if (std::string(side) == "cursor") {
                    cursorMs.push_back(r.ms);
                    cursorPeak = std::max(cursorPeak, r.peakKb);
                    cursorGrowth = std::max(cursorGrowth, r.peakKb - r.baseKb);
                    buffer = r.bufferBytes;
                } else {
                    plainMs.push_back(r.ms);
                    plainPeak = std::max(plainPeak, r.peakKb);
                    plainGrowth = std::max(plainGrowth, r.peakKb - r.baseKb);
                }
            }
        }
        if (o.drop) {
            MYSQL* m = Connect();
            Run(m, "DROP TABLE IF EXISTS `" + o.table + "`");
            mysql_close(m);
        }

        const double cursor = Median(cursorMs), plain = Median(plainMs);
        const double bufferKb = static_cast<double>(buffer) / 1024.0;
        const double ratio = cursor / plain;
        const bool memoryOk = cursorGrowth <= plainGrowth + bufferKb;
        std::printf("rows: %ld (%s), %d runs per side\n", o.rows, kColumns, o.repeat);
        std::printf("plain C API loop: median %9.1f ms, peak memory %7.1f MiB (load %7.1f MiB)\n", plain,
                    MiB(plainPeak), MiB(plainGrowth));
        std::printf(
            "cursor          : median %9.1f ms, peak memory %7.1f MiB (load %7.1f MiB, row buffer %.1f "
            "MiB)\n",
            cursor, MiB(cursorPeak), MiB(cursorGrowth), MiB(bufferKb));
        std::printf("ratio cursor/plain: %.3f (goal <= 1.10: %s)\n", ratio, ratio <= 1.10 ? "met" : "missed");
        std::printf("cursor load vs plain load + row buffer: %.1f MiB vs %.1f MiB (goal within: %s)\n",
                    MiB(cursorGrowth), MiB(plainGrowth + bufferKb), memoryOk ? "met" : "missed");
        return 0;
    } catch (const AException& e) {
        Fail(std::string("AException: ") + e.what());
    } catch (const std::exception& e) {
        Fail(std::string("exception: ") + e.what());
    }
}
