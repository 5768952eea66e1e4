// Rendering a filter's SELECT text (ASFilter::Query) against building the same text by hand in
// a std::string. The filter is the one of the query builder's worked example: a column and a
// sum of another from one table, a LEFT JOIN of a second table, a WHERE condition, the
// implicit GROUP BY and a HAVING condition:
//
//   SELECT T1.`a`, SUM(T1.`b`) FROM (`items` T1) LEFT JOIN `orders` T2 ON (T1.`a`=(T2.`id`))
//   WHERE T1.`a`>10 GROUP BY T1.`a`  HAVING SUM(T1.`b`)>5
//
//   render_bench [--count N] [--repeat K]
//
// The hand-built side knows the table names and aliases as strings and the two constants as
// numbers, and appends the fragments one after another. Both texts must be equal. No server.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "basert/Str.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASGroupComparison.h"
#include "sqlrel/query/ASFilter.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/schema/ASGroupAttribute.h"
#include "sqlrel/types/ASInt.h"

using namespace bench;

namespace {

struct Options {
    long count = 1000000;
    int repeat = 7;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail("missing value after " + a);
            return argv[++i];
        };
        if (a == "--count") {
            o.count = PositiveNumber(a, value());
        } else if (a == "--repeat") {
            o.repeat = static_cast<int>(std::min(PositiveNumber(a, value()), 1000L));
        } else {
            Fail("unknown argument " + a + "; usage: render_bench [--count N] [--repeat K]");
        }
    }
    return o;
}

// What the hand-built side knows.
struct Parts {
    std::string items, orders;            // table names
    std::string itemsAlias, ordersAlias;  // their aliases
    int low, high;                        // the constants of WHERE and HAVING
};

std::string HandBuilt(const Parts& p) {
    const std::string& t = p.itemsAlias;
    const std::string& u = p.ordersAlias;
    std::string s = "SELECT ";
    s += t;
    s += ".`a`, SUM(";
    s += t;
    s += ".`b`) FROM (`";
    s += p.items;
    s += "` ";
    s += t;
    s += ") LEFT JOIN `";
    s += p.orders;
    s += "` ";
    s += u;
    s += " ON (";
    s += t;
    s += ".`a`=(";
    s += u;
    s += ".`id`)) WHERE ";
    s += t;
    s += ".`a`>";
    s += std::to_string(p.low);
    s += " GROUP BY ";
    s += t;
    s += ".`a`  HAVING SUM(";
    s += t;
    s += ".`b`)>";
    s += std::to_string(p.high);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    return Main([&] {
        const Options o = Parse(argc, argv);

        ASDomain items(Str("items"), Str("Items"));
        ASDomain orders(Str("orders"), Str("Orders"));
        ASInt va, vb, vid;
        ASAttribute a(Str("a")), b(Str("b")), id(Str("id"));
        items.AddColumn(a, va);
        items.AddColumn(b, vb);
        orders.AddColumn(id, vid);

        ASFilter f;
        f.Project().setKW(Str("`"), Str("`"));
        f.GroupBy().setKW(Str("`"), Str("`"));
        ASGroupAttribute* sum = b.Sum();  // the projection owns it
        f.Project() << a << sum;
        f.Where((a > 10) && (a == ++id));
        f.Having(*sum > 5);

        const Parts parts{"items", "orders", items.Alias().str(), orders.Alias().str(), 10, 5};
        const std::string rendered = f.Query().str();
        if (rendered != HandBuilt(parts)) Fail("the texts differ:\n" + rendered + "\n" + HandBuilt(parts));

        // A round renders the text `count` times on each side. The sides take turns by slices,
        // the one going first swapped each slice, so that a slow spell of the machine falls on
        // both sides of a round; the ratio is the median of the rounds' ratios.
        const long slices = std::min(o.count, 20L);
        std::vector<double> filterNs, handNs;
        std::size_t total = 0;  // used, so that neither loop can be left out
        for (int k = 0; k < o.repeat; ++k) {
            double filterMs = 0, handMs = 0;
            for (long j = 0; j < slices; ++j) {
                const long n = o.count * (j + 1) / slices - o.count * j / slices;
                for (int s = 0; s < 2; ++s) {
                    const Stopwatch w;
                    if ((s + j + k) % 2 == 0) {
                        for (long i = 0; i < n; ++i) total += f.Query().length();
                        filterMs += w.Ms();
                    } else {
                        for (long i = 0; i < n; ++i) total += HandBuilt(parts).size();
                        handMs += w.Ms();
                    }
                }
            }
            filterNs.push_back(filterMs * 1e6 / static_cast<double>(o.count));
            handNs.push_back(handMs * 1e6 / static_cast<double>(o.count));
        }
        if (total !=
            2 * rendered.size() * static_cast<std::size_t>(o.count) * static_cast<std::size_t>(o.repeat))
            Fail("a rendering gave a text of another length");

        const double filter = Median(filterNs), hand = Median(handNs);
        std::printf(
            "rendering the worked example's filter: %zu characters, %ld renderings per round, %d rounds, "
            "median\n",
            rendered.size(), o.count, o.repeat);
        std::printf("  std::string by hand  %9.1f ns per text\n", hand);
        std::printf("  ASFilter::Query      %9.1f ns per text\n", filter);
        ReportAtMost("ratio ASFilter::Query/hand-built", PairedRatio("ASFilter::Query/hand-built by round", filterNs, handNs),
                     2.5);
        return 0;
    });
}
