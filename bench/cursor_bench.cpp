// Loading a whole table through a cursor into a domain, against a plain loop over the client
// library that stores the result and converts the same columns into program variables, and
// (when built with SOCI) against a SOCI rowset of rows and SOCI bulk vectors.
//
//   cursor_bench [--rows N] [--repeat K] [--table NAME] [--drop] [--no-soci] [--texts [--open K]] [--fill]
//
// The table (int, int, double, bigint, varchar(32), datetime) is filled once with N rows and
// kept; --drop removes it at the end; --fill fills it and measures nothing, so that a caller
// can let the server finish the fill's work before measuring. With --texts the table is four TEXT columns of
// 5 to 20 bytes read into the class sqlrel-gen writes for it (an ASVStr of 65535 bytes a column), against the
// plain loop copying each row's texts into std::string; SOCI does not run. With
// --open, K cursors of its first 2,000 rows are opened and kept open in a process limited to
// 3,000,000 kB of address space (ulimit -v 3000000), which then allocates 1 GiB.
// Each run of each side is a child process of its own, so that its peak memory (VmHWM) is
// that side's alone. A round runs every side once, one right after the other; a ratio is the median over the
// rounds of the two sides' times in the same round, so that a slow spell of the machine weighs on both sides
// of a ratio. The cursor and the plain loop use the same conversions (atoi, atof, Int64::atoint64_t,
// ASTime::YYMMDDtoInt); SOCI uses its own. Every side must give the same checksum of every value, so a wrong
// load fails the run. The server comes from SQLREL_TEST_DSN.

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mysql.h>

#ifdef SQLREL_BENCH_SOCI
#include <soci/mysql/soci-mysql.h>
#include <soci/soci.h>
#endif

#include "BenchRecord.h"
#include "BenchSupport.h"
#include "basert/AException.h"
#include "basert/Int64.h"
#include "basert/Str.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASTime.h"

using namespace bench;

namespace {

// Rows per fetch of the SOCI bulk side.
const std::size_t kBulkRows = 10000;

struct Options {
    long rows = 1000000;
    int repeat = 7;
    std::string table;
    bool drop = false;
    bool fillOnly = false;
    bool soci = true;
    bool texts = false;
    int open = 0;      // cursors --open keeps open under the address-space limit
    std::string side;  // set in a child: one of kSides
};

struct Side {
    const char* name;
    const char* title;
};
const Side kSides[] = {
    {"plain", "plain C API loop"},
    {"cursor", "cursor"},
    {"soci-rowset", "SOCI rowset<row>"},
    {"soci-bulk", "SOCI bulk vectors"},
};

struct Result {
    double ms = 0;
    long rows = 0;
    std::uint64_t checksum = 0;
    long peakKb = 0;
    long baseKb = 0;  // resident memory once connected, before the load
    long long bufferBytes = 0;
    double loadMs = -1;  // until the whole result is held (text loads), else -1
};

std::string SelectText(const Options& o) {
    return "SELECT id, grp, price, total, label, at FROM `" + o.table + "`";
}

// The memory the cursor's row buffer holds once loaded: taken from the buffer itself.
long long HeldBytes(ASCursor& c) {
    std::unique_ptr<MapBuffer> rows(c.Detach());
    return rows ? rows->HeldBytes() : 0;
}

Result RunTextCursor(const Options& o) {
    std::map<std::string, std::string> parameters = DsnParameters();
    parameters["EmulateSequences"] = "no";
    ASSession session(parameters, 0, false);
    BenchText rec(o.table);
    Result r;
    r.baseKb = StatusKb("VmRSS");
    Checksum sum;
    const Stopwatch watch;
    {
        ASCursor c(&session);
        // The first Fetch loads the whole result.
        while (c.Fetch(rec)) {
            if (r.loadMs < 0) r.loadMs = watch.Ms();
            for (const ASVStr* t : {&rec.t1, &rec.t2, &rec.t3, &rec.t4})
                sum.AddText(t->IsNull() ? "<null>" : t->str());
            ++r.rows;
        }
        r.bufferBytes = HeldBytes(c);
    }
    r.ms = watch.Ms();
    r.checksum = sum.h;
    r.peakKb = StatusKb("VmHWM");
    return r;
}

Result RunTextPlain(const Options& o) {
    Mysql m = Connect();
    const std::string sql = "SELECT t1, t2, t3, t4 FROM `" + o.table + "`";
    Result r;
    r.baseKb = StatusKb("VmRSS");
    Checksum sum;
    const Stopwatch watch;
    {
        if (mysql_query(m.get(), sql.c_str()) != 0) Fail(mysql_error(m.get()));
        MysqlResult res(mysql_store_result(m.get()));
        if (!res) Fail(mysql_error(m.get()));
        r.loadMs = watch.Ms();
        std::string text[4];
        bool null[4];
        while (MYSQL_ROW row = mysql_fetch_row(res.get())) {
            const unsigned long* lengths = mysql_fetch_lengths(res.get());
            for (int k = 0; k < 4; ++k) {
                null[k] = !row[k];
                if (row[k]) text[k].assign(row[k], lengths[k]);
            }
            for (int k = 0; k < 4; ++k) sum.AddText(null[k] ? "<null>" : text[k].c_str());
            ++r.rows;
        }
    }
    r.ms = watch.Ms();
    r.checksum = sum.h;
    r.peakKb = StatusKb("VmHWM");
    return r;
}

Result RunCursor(const Options& o) {
    // One connection, like the plain side: no sequence connection.
    std::map<std::string, std::string> parameters = DsnParameters();
    parameters["EmulateSequences"] = "no";
    ASSession session(parameters, 0, false);
    BenchRecord rec(o.table, false);
    Result r;
    r.baseKb = StatusKb("VmRSS");
    Checksum sum;
    const Stopwatch watch;
    {
        ASCursor c(&session);
        while (c.Fetch(rec)) {
            rec.AddTo(sum);
            ++r.rows;
        }
        r.bufferBytes = HeldBytes(c);
    }
    r.ms = watch.Ms();
    r.checksum = sum.h;
    r.peakKb = StatusKb("VmHWM");
    return r;
}

Result RunPlain(const Options& o) {
    Mysql m = Connect();
    const std::string sql = SelectText(o);
    Result r;
    r.baseKb = StatusKb("VmRSS");
    Checksum sum;
    const Stopwatch watch;
    {
        if (mysql_query(m.get(), sql.c_str()) != 0) Fail(mysql_error(m.get()));
        MysqlResult res(mysql_store_result(m.get()));
        if (!res) Fail(mysql_error(m.get()));
        PlainRow v;
        while (MYSQL_ROW row = mysql_fetch_row(res.get())) {
            ReadPlainRow(row, v);
            sum.AddRow(v.id, v.grp, v.price, v.totalNull, v.total, v.labelNull ? nullptr : v.label, v.at);
            ++r.rows;
        }
    }
    r.ms = watch.Ms();
    r.checksum = sum.h;
    r.peakKb = StatusKb("VmHWM");
    return r;
}

#ifdef SQLREL_BENCH_SOCI

std::string SociConnectString() {
    std::map<std::string, std::string> p = DsnParameters();
    const std::string host = p["Host"].empty() ? "127.0.0.1" : p["Host"];
    std::string s = "db=" + p["Database"] + " user=" + p["UserName"] + " password='" + p["Password"] +
                    "' host=" + host + " charset=utf8mb4";
    if (!p["Port"].empty()) s += " port=" + p["Port"];
    return s;
}

// Seconds since 1970 of a broken-down UTC time, cut to 32 bits as the cursor stores them.
int Seconds(std::tm tm) {
    return static_cast<int>(static_cast<std::uint32_t>(timegm(&tm)));
}

Result RunSociRowset(const Options& o) {
    soci::session sql(soci::mysql, SociConnectString());
    Result r;
    r.baseKb = StatusKb("VmRSS");
    Checksum sum;
    const Stopwatch watch;
    {
        soci::rowset<soci::row> rows = (sql.prepare << SelectText(o));
        for (const soci::row& row : rows) {
            const bool totalNull = row.get_indicator(3) == soci::i_null;
            const bool labelNull = row.get_indicator(4) == soci::i_null;
            const std::string label = labelNull ? std::string() : row.get<std::string>(4);
            sum.AddRow(row.get<int>(0, INT_MIN), row.get<int>(1, INT_MIN), row.get<double>(2, -DBL_MAX),
                       totalNull, totalNull ? 0 : row.get<long long>(3), labelNull ? nullptr : label.c_str(),
                       row.get_indicator(5) == soci::i_null ? INT_MIN : Seconds(row.get<std::tm>(5)));
            ++r.rows;
        }
    }
    r.ms = watch.Ms();
    r.checksum = sum.h;
    r.peakKb = StatusKb("VmHWM");
    return r;
}

Result RunSociBulk(const Options& o) {
    soci::session sql(soci::mysql, SociConnectString());
    Result r;
    r.baseKb = StatusKb("VmRSS");
    Checksum sum;
    const Stopwatch watch;
    {
        std::vector<int> id(kBulkRows), grp(kBulkRows);
        std::vector<double> price(kBulkRows);
        std::vector<long long> total(kBulkRows);
        std::vector<std::string> label(kBulkRows);
        std::vector<std::tm> at(kBulkRows);
        std::vector<soci::indicator> idI(kBulkRows), grpI(kBulkRows), priceI(kBulkRows), totalI(kBulkRows),
            labelI(kBulkRows), atI(kBulkRows);
        soci::statement st = (sql.prepare << SelectText(o), soci::into(id, idI), soci::into(grp, grpI),
                              soci::into(price, priceI), soci::into(total, totalI), soci::into(label, labelI),
                              soci::into(at, atI));
        st.execute();
        while (st.fetch()) {
            for (std::size_t k = 0; k < id.size(); ++k) {
                const bool totalNull = totalI[k] == soci::i_null;
                const bool labelNull = labelI[k] == soci::i_null;
                sum.AddRow(idI[k] == soci::i_null ? INT_MIN : id[k],
                           grpI[k] == soci::i_null ? INT_MIN : grp[k],
                           priceI[k] == soci::i_null ? -DBL_MAX : price[k], totalNull,
                           totalNull ? 0 : total[k], labelNull ? nullptr : label[k].c_str(),
                           atI[k] == soci::i_null ? INT_MIN : Seconds(at[k]));
                ++r.rows;
            }
            // A fetch shrinks the vectors to the rows it got; the next one asks for a full batch.
            for (auto* v : {&idI, &grpI, &priceI, &totalI, &labelI, &atI}) v->resize(kBulkRows);
            id.resize(kBulkRows);
            grp.resize(kBulkRows);
            price.resize(kBulkRows);
            total.resize(kBulkRows);
            label.resize(kBulkRows);
            at.resize(kBulkRows);
        }
    }
    r.ms = watch.Ms();
    r.checksum = sum.h;
    r.peakKb = StatusKb("VmHWM");
    return r;
}

#endif

// The address space a process of ulimit -v 3000000 may have. Under AddressSanitizer, whose
// shadow memory alone is far more, it is counted from what the process already maps.
const unsigned long long kLimitedAddressSpace = 3000000ULL * 1024;
#if defined(__SANITIZE_ADDRESS__)
const bool kCountFromNow = true;
#else
const bool kCountFromNow = false;
#endif
const int kOpenRows = 2000;

// In a process limited to kLimitedAddressSpace: opens o.open cursors of the first kOpenRows
// rows of the text table one after another, keeping them open, then allocates 1 GiB. Prints
// how many opened and whether the allocation succeeded.
void RunOpen(const Options& o) {
    const unsigned long long mapped =
        kCountFromNow ? static_cast<unsigned long long>(StatusKb("VmSize")) * 1024 : 0;
    const unsigned long long space = mapped + kLimitedAddressSpace;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max =
        space >= static_cast<unsigned long long>(RLIM_INFINITY) ? RLIM_INFINITY : static_cast<rlim_t>(space);
    if (setrlimit(RLIMIT_AS, &limit) != 0) Fail("setrlimit failed");
    std::map<std::string, std::string> parameters = DsnParameters();
    parameters["EmulateSequences"] = "no";
    ASSession session(parameters, 0, false);
    std::vector<std::unique_ptr<BenchText>> records;
    std::vector<std::unique_ptr<ASCursor>> cursors;
    int opened = 0;
    try {
        for (; opened < o.open; ++opened) {
            records.push_back(std::make_unique<BenchText>(o.table));
            cursors.push_back(std::make_unique<ASCursor>(&session));
            cursors.back()->Limit(kOpenRows, 0);
            if (cursors.back()->Fetch(*records.back()) != 1 || cursors.back()->GetAmount() != kOpenRows)
                break;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cursor %d: %s\n", opened, e.what());
    }
    void* large = std::malloc(std::size_t(1) << 30);
    std::printf("open=%d malloc=%d\n", opened, large ? 1 : 0);
    std::free(large);
}

// Runs RunOpen in a child process; returns the cursors it opened, 0 when the allocation
// after them failed.
int RunOpenChild(const char* self, const Options& o) {
    int fds[2];
    if (pipe(fds) != 0) Fail("pipe failed");
    const std::string open = std::to_string(o.open);
    const pid_t pid = fork();
    if (pid < 0) Fail("fork failed");
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        const char* argv[] = {self,         "--side",  "open",          "--texts", "--open",
                              open.c_str(), "--table", o.table.c_str(), nullptr};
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
    int opened = 0, allocated = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(out.c_str(), "open=%d malloc=%d", &opened, &allocated) != 2)
        Fail("the open cursors run failed: " + out);
    return allocated ? opened : 0;
}

Result RunSide(const Options& o) {
    if (o.side == "plain") return o.texts ? RunTextPlain(o) : RunPlain(o);
    if (o.side == "cursor") return o.texts ? RunTextCursor(o) : RunCursor(o);
#ifdef SQLREL_BENCH_SOCI
    if (o.side == "soci-rowset") return RunSociRowset(o);
    if (o.side == "soci-bulk") return RunSociBulk(o);
#endif
    Fail("unknown side " + o.side);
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
                              rows.c_str(), "--table", o.table.c_str(), o.texts ? "--texts" : nullptr,
                              nullptr};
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
    if (std::sscanf(out.c_str(),
                    "ms=%lf rows=%ld checksum=%llu peak_kb=%ld base_kb=%ld buffer=%lld load_ms=%lf", &r.ms,
                    &r.rows, &checksum, &r.peakKb, &r.baseKb, &r.bufferBytes, &r.loadMs) != 7)
        Fail("unreadable result of the " + side + " run: " + out);
    r.checksum = checksum;
    return r;
}

// The CPU time the server's threads have used so far, when bench.sh names the server's process
// in SQLREL_BENCH_SERVER_PID; -1 otherwise. Read from each thread's schedstat (nanoseconds).
double ServerCpuMs() {
    const char* pid = std::getenv("SQLREL_BENCH_SERVER_PID");
    if (!pid || !*pid) return -1;
    const std::string tasks = std::string("/proc/") + pid + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return -1;
    double ns = 0;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::FILE* f = std::fopen((tasks + "/" + e->d_name + "/schedstat").c_str(), "r");
        if (!f) continue;  // a thread that ended meanwhile
        unsigned long long run = 0;
        if (std::fscanf(f, "%llu", &run) == 1) ns += static_cast<double>(run);
        std::fclose(f);
    }
    closedir(dir);
    return ns / 1e6;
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
            o.rows = PositiveNumber(a, value());
        } else if (a == "--repeat") {
            o.repeat = static_cast<int>(std::min(PositiveNumber(a, value()), 1000L));
        } else if (a == "--table") {
            o.table = value();
        } else if (a == "--drop") {
            o.drop = true;
        } else if (a == "--fill") {
            o.fillOnly = true;
        } else if (a == "--no-soci") {
            o.soci = false;
        } else if (a == "--texts") {
            o.texts = true;
        } else if (a == "--open") {
            o.open = static_cast<int>(std::min(PositiveNumber(a, value()), 1000L));
        } else if (a == "--side") {
            o.side = value();
        } else {
            Fail("unknown argument " + a +
                 "; usage: cursor_bench [--rows N] [--repeat K] [--table NAME] [--drop] [--no-soci] "
                 "[--texts [--open K]] [--fill]");
        }
    }
    if (o.table.empty()) o.table = UniqueTableName(o.texts ? "texts" : "cursor");
    CheckTableName(o.table);
#ifndef SQLREL_BENCH_SOCI
    o.soci = false;
#endif
    if (o.texts) o.soci = false;
    return o;
}

struct Figures {
    std::vector<double> ms;
    std::vector<double> loadMs;
    std::vector<double> serverMs;
    long peakKb = 0;
    long growthKb = 0;
    double Median() const { return bench::Median(ms); }
};

}  // namespace

int main(int argc, char** argv) {
    return Main([&] {
        const Options o = Parse(argc, argv);
        if (o.side == "open") {
            RunOpen(o);
            return 0;
        }
        if (!o.side.empty()) {
            const Result r = RunSide(o);
            std::printf("ms=%.3f rows=%ld checksum=%llu peak_kb=%ld base_kb=%ld buffer=%lld load_ms=%.3f\n",
                        r.ms, r.rows, static_cast<unsigned long long>(r.checksum), r.peakKb, r.baseKb,
                        r.bufferBytes, r.loadMs);
            return 0;
        }

        std::unique_ptr<TableGuard> drop;
        if (o.drop) drop = std::make_unique<TableGuard>(o.table);
        {
            Mysql m = Connect();
            if (o.texts) {
                FillTextTable(m.get(), o.table, o.rows);
            } else {
                FillTable(m.get(), o.table, o.rows, false);
            }
        }
        if (o.fillOnly) return 0;
        std::vector<std::string> sides = {"plain", "cursor"};
        if (o.soci) {
            sides.push_back("soci-rowset");
            sides.push_back("soci-bulk");
        }
        std::map<std::string, Figures> figures;
        long long buffer = 0;
        std::uint64_t checksum = 0;
        bool haveChecksum = false;
        for (int k = 0; k < o.repeat; ++k) {
            // The cursor and the plain loop run back to back, their order swapped every round
            // so that neither always meets a warmer server; the SOCI sides follow likewise.
            for (std::size_t s = 0; s < sides.size(); ++s) {
                const std::string& side = sides[k % 2 == 0 ? s : s ^ 1];
                const double serverBefore = ServerCpuMs();
                const Result r = RunChild("/proc/self/exe", o, side);
                const double serverAfter = ServerCpuMs();
                if (r.rows != o.rows)
                    Fail(side + " loaded " + std::to_string(r.rows) + " rows, not " + std::to_string(o.rows));
                if (!haveChecksum) checksum = r.checksum;
                haveChecksum = true;
                if (r.checksum != checksum)
                    Fail("the " + side + " side loaded different values (checksums differ)");
                Figures& f = figures[side];
                f.ms.push_back(r.ms);
                f.loadMs.push_back(r.loadMs);
                if (serverBefore >= 0 && serverAfter >= 0) f.serverMs.push_back(serverAfter - serverBefore);
                f.peakKb = std::max(f.peakKb, r.peakKb);
                f.growthKb = std::max(f.growthKb, r.peakKb - r.baseKb);
                if (side == "cursor") buffer = r.bufferBytes;
            }
        }

        const double bufferKb = static_cast<double>(buffer) / 1024.0;
        std::printf("cursor load: %ld rows (%s), %d rounds, median time and peak memory\n", o.rows,
                    o.texts ? kTextColumns : kColumns, o.repeat);
        for (const Side& s : kSides) {
            auto f = figures.find(s.name);
            if (f == figures.end()) continue;
            std::printf("  %-18s %9.1f ms, peak memory %7.1f MiB (load %7.1f MiB)\n", s.title,
                        f->second.Median(), MiB(f->second.peakKb), MiB(f->second.growthKb));
        }
        std::printf("  cursor row buffer  %9.1f MiB\n", MiB(bufferKb));
        const Figures& cursor = figures["cursor"];
        const Figures& plain = figures["plain"];
        if (o.texts) {
            // The class sqlrel-gen writes for TEXT columns, against the plain loop over the same
            // rows: the load takes no more memory, and less time.
            const std::string rows = std::to_string(o.rows / 1000) + "k";
            // Both sides hold the whole result before they hand over a row, and neither can hold it
            // before the server has sent it: the server's time bounds both, and how much of each
            // side it is decides how far apart they can be.
            std::printf(
                "  until the result is held %9.1f ms (plain) %9.1f ms (cursor), then rows handed over "
                "%6.1f ms (plain) %6.1f ms (cursor)\n",
                Median(plain.loadMs), Median(cursor.loadMs), plain.Median() - Median(plain.loadMs),
                cursor.Median() - Median(cursor.loadMs));
            if (!plain.serverMs.empty() && !cursor.serverMs.empty())
                std::printf("  server CPU per load      %9.1f ms (plain) %9.1f ms (cursor)\n",
                            Median(plain.serverMs), Median(cursor.serverMs));
            const double byRound = PairedRatio("cursor/plain by round", cursor.ms, plain.ms);
            ReportAtMost("ratio text cursor/plain C API, " + rows + " rows", byRound, 0.90);
            ReportAtMost(
                "ratio text cursor/plain load memory, " + rows + " rows",
                static_cast<double>(cursor.growthKb) / static_cast<double>(std::max(plain.growthKb, 1L)),
                1.0);
            if (o.open > 0) {
                // Open cursors leave the address space to the program.
                const int opened = RunOpenChild("/proc/self/exe", o);
                ReportAtLeast(
                    "text cursors of 2,000 rows open, then malloc of 1 GiB, under ulimit -v 3000000", opened,
                    o.open);
            }
            return 0;
        }
        const double byRound = PairedRatio("cursor/plain by round", cursor.ms, plain.ms);
        ReportAtMost("ratio cursor/plain C API", byRound, 0.90);
        if (o.soci) {
            const double rowset =
                PairedRatio("cursor/SOCI rowset by round", cursor.ms, figures["soci-rowset"].ms);
            const double bulk = PairedRatio("cursor/SOCI bulk by round", cursor.ms, figures["soci-bulk"].ms);
            ReportBelow("ratio cursor/SOCI rowset", rowset, 1.0);
            ReportBelow("ratio cursor/SOCI bulk", bulk, 1.0);
        } else {
            std::printf("SOCI sides: not run (%s)\n",
#ifdef SQLREL_BENCH_SOCI
                        "--no-soci"
#else
                        "built without SOCI; scripts/deps.sh installs libsoci-dev"
#endif
            );
        }
        // The cursor's load may grow by its row buffer and a little more (the client library's
        // packet buffer, the page the buffer grows by): not by a second copy of the result.
        ReportAtMost("cursor load memory minus row buffer", MiB(cursor.growthKb - bufferKb), 16.0, " MiB");
        return 0;
    });
}
