// A record cache hit (ASCache::Get of a remembered key) against a database read of the same
// record (ASSession::Select) and against a std::map lookup that copies an equivalent struct.
//
//   cache_bench [--keys N] [--lookups M] [--reads R] [--repeat K]
//
// The table holds N keyed rows (without NULLs in its BIGINT and text columns); the cache
// first reads every one of them (so it remembers them all), the map is filled from the same
// rows through the plain client library. Each side then looks up the same pseudo-random
// sequence of keys in each of K rounds: M lookups for the cache and the map, which take turns by
// slices of the sequence, and R (the first R of the sequence) for the database,
// ASSession::Select in the session's default mode (SELECT ... FOR UPDATE, autocommit off, a
// commit after each round). Every side must give the same checksum of the values it read. The
// table is made for the run and dropped.

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <mysql.h>

#include "BenchRecord.h"
#include "BenchSupport.h"
#include "basert/Int.h"
#include "basert/Int64.h"
#include "basert/Str.h"
#include "sqlrel/cache/ASCache.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASTime.h"

using namespace bench;

namespace {

struct Options {
    long keys = 1000;
    long lookups = 1000000;
    long reads = 5000;
    int repeat = 5;
};

// The record class of the table as an application declares a cached one.
class CachedRecord : public ASCache, public BenchColumns {
  public:
    CachedRecord(ASSession* session, const std::string& table)
        : ASDomain(Str(table), Str("Item")),
          ASSimpleCache(session, 0),
          ASCache(session, 0),
          BenchColumns(true) {
        Declare(*this);
    }
};

// Makes the compiler write what the pointer refers to, as if something read it there.
inline void KeepInMemory(const void* p) {
    asm volatile("" : : "r"(p) : "memory");
}

void AddPlain(Checksum& sum, const PlainRow& v) {
    sum.AddRow(v.id, v.grp, v.price, v.totalNull, v.total, v.labelNull ? nullptr : v.label, v.at);
}

std::map<int, PlainRow> LoadMap(MYSQL* m, const std::string& table) {
    std::map<int, PlainRow> rows;
    const std::string sql = "SELECT id, grp, price, total, label, at FROM `" + table + "`";
    if (mysql_query(m, sql.c_str()) != 0) Fail(mysql_error(m));
    MysqlResult res(mysql_store_result(m));
    if (!res) Fail(mysql_error(m));
    while (MYSQL_ROW row = mysql_fetch_row(res.get())) {
        PlainRow v{};
        ReadPlainRow(row, v);
        rows.emplace(v.id, v);
    }
    return rows;
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail("missing value after " + a);
            return argv[++i];
        };
        if (a == "--keys") {
            o.keys = std::min(PositiveNumber(a, value()), 10000000L);
        } else if (a == "--lookups") {
            o.lookups = PositiveNumber(a, value());
        } else if (a == "--reads") {
            o.reads = PositiveNumber(a, value());
        } else if (a == "--repeat") {
            o.repeat = static_cast<int>(std::min(PositiveNumber(a, value()), 1000L));
        } else {
            Fail("unknown argument " + a +
                 "; usage: cache_bench [--keys N] [--lookups M] [--reads R] [--repeat K]");
        }
    }
    o.reads = std::min(o.reads, o.lookups);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    return Main([&] {
        const Options o = Parse(argc, argv);
        const std::string table = UniqueTableName("cache");
        Mysql m = Connect();
        TableGuard guard(table);
        // The cache's remembered copies hold BIGINT and text NULLs as 0 and empty text (a domain
        // copy keeps no null state for those classes), so the table has none of them.
        FillTable(m.get(), table, o.keys, true, false);
        const std::map<int, PlainRow> map = LoadMap(m.get(), table);
        if (static_cast<long>(map.size()) != o.keys) Fail("the map holds the wrong number of rows");

        std::map<std::string, std::string> parameters = DsnParameters();
        parameters["EmulateSequences"] = "no";
        ASSession session(parameters, 0, false);
        CachedRecord cache(&session, table);
        BenchRecord record(table, true);

        // The cache remembers every row.
        for (long i = 1; i <= o.keys; ++i) {
            cache.id = Int(static_cast<int>(i));
            cache.Get(-1);
        }
        session.Commit();
        if (cache.Size() != o.keys) Fail("the cache remembers " + std::to_string(cache.Size()) + " records");

        std::vector<int> sequence(static_cast<std::size_t>(o.lookups));
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> pick(1, static_cast<int>(o.keys));
        for (int& k : sequence) k = pick(random);

        // Each side adds what it read to `sum` in the checking passes; the timed passes give
        // none, so that they time the look-up alone.
        auto cacheSide = [&](long from, long to, Checksum* sum) {
            for (long i = from; i < to; ++i) {
                cache.id = Int(sequence[static_cast<std::size_t>(i)]);
                cache.Get(-1);
                if (sum) cache.AddTo(*sum);
            }
        };
        // The map's counterpart of the cache's current record: the copy lands in it.
        PlainRow current{};
        auto mapSide = [&](long from, long to, Checksum* sum) {
            for (long i = from; i < to; ++i) {
                auto found = map.find(sequence[static_cast<std::size_t>(i)]);
                if (found == map.end()) Fail("a key is missing from the map");
                current = found->second;
                KeepInMemory(&current);
                if (sum) AddPlain(*sum, current);
            }
        };
        auto databaseSide = [&](long n, Checksum* sum) {
            for (long i = 0; i < n; ++i) {
                record.id = Int(sequence[static_cast<std::size_t>(i)]);
                if (session.Select(record) != 1) Fail("the database read found no row");
                if (sum) record.AddTo(*sum);
            }
            session.Commit();
        };

        // The three sides read the same values: the cache and the map over the whole sequence,
        // the database over its first R keys.
        Checksum cacheAll, mapAll, cachePrefix, databasePrefix;
        cacheSide(0, o.lookups, &cacheAll);
        mapSide(0, o.lookups, &mapAll);
        if (cacheAll.h != mapAll.h) Fail("the cache and the map give different values");
        cacheSide(0, o.reads, &cachePrefix);
        databaseSide(o.reads, &databasePrefix);
        if (cachePrefix.h != databasePrefix.h) Fail("the database read gives other values than the cache");

        // A round gives the cache and the map every lookup of the sequence. They take turns by
        // slices of it, the one going first swapped each slice, so that a slow spell of the
        // machine falls on both sides of a round; the ratio is the median of the rounds' ratios.
        // The database reads follow, once a round.
        const long slices = std::min(o.lookups, 20L);
        std::vector<double> cacheNs, mapNs, databaseNs;
        for (int k = 0; k < o.repeat; ++k) {
            double cacheMs = 0, mapMs = 0;
            for (long j = 0; j < slices; ++j) {
                const long from = o.lookups * j / slices, to = o.lookups * (j + 1) / slices;
                for (int s = 0; s < 2; ++s) {
                    const bool cacheTurn = (s + j + k) % 2 == 0;
                    const Stopwatch w;
                    if (cacheTurn) {
                        cacheSide(from, to, nullptr);
                        cacheMs += w.Ms();
                    } else {
                        mapSide(from, to, nullptr);
                        mapMs += w.Ms();
                    }
                }
            }
            cacheNs.push_back(cacheMs * 1e6 / static_cast<double>(o.lookups));
            mapNs.push_back(mapMs * 1e6 / static_cast<double>(o.lookups));
            const Stopwatch w3;
            databaseSide(o.reads, nullptr);
            databaseNs.push_back(w3.Ms() * 1e6 / static_cast<double>(o.reads));
        }
        if (cache.Size() != o.keys) Fail("the cache changed its records while reading");

        const double hit = Median(cacheNs), plain = Median(mapNs), read = Median(databaseNs);
        std::printf(
            "cache hit: %ld remembered records, %ld lookups (%ld database reads) per round, %d rounds, median\n",
            o.keys, o.lookups, o.reads, o.repeat);
        std::printf("  std::map find + copy %10.1f ns per lookup\n", plain);
        std::printf("  ASCache::Get (hit)   %10.1f ns per lookup\n", hit);
        std::printf("  ASSession::Select    %10.1f ns per read\n", read);
        ReportAtLeast("ratio database read/cache hit", read / hit, 50);
        ReportAtMost("ratio cache hit/std::map", PairedRatio("cache hit/std::map by round", cacheNs, mapNs), 2.5);
        return 0;
    });
}
