// Bulk load of order lines: ASSession::InsertAll of N records in one transaction against the
// plain client loop that sends the same rows as multi-row INSERTs of 1,000 rows (escaped with
// mysql_real_escape_string) and commits; Insert one record at a time; LOAD DATA LOCAL INFILE
// of the same rows; and the memory InsertAll takes beyond the records.
//
//   bulk_bench [--rows N] [--single M] [--repeat K]
//
// The sides run in pairs, one right after the other, into tables emptied before each run; the
// ratios are medians over the pairs. Insert one at a time loads M rows (its time per row is
// set against InsertAll's). After the first pair the tables of both sides must hold the same
// rows (count and a checksum of every column).

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <mysql.h>

#include "BenchSupport.h"
#include "basert/Double.h"
#include "basert/Int.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASVStr.h"

using namespace bench;

namespace {

const char* const kLineColumns =
    "order_no CHAR(12) NOT NULL, line_no INT NOT NULL, sku CHAR(12), qty INT, price DECIMAL(10,2), "
    "note VARCHAR(40), PRIMARY KEY (order_no, line_no)";

// Line i (0-based) as plain data: five lines an order, a quote in every seventh note.
struct Line {
    char order[24], sku[24], price[48], note[48];  // room beyond the columns for any long
    int line, qty;
};

Line MakeLine(long i) {
    Line l{};
    std::snprintf(l.order, sizeof l.order, "O%09ld", i / 5);
    l.line = static_cast<int>(i % 5 + 1);
    std::snprintf(l.sku, sizeof l.sku, "SKU-%06ld", i % 9973);
    l.qty = static_cast<int>(i % 17 + 1);
    std::snprintf(l.price, sizeof l.price, "%ld.%02ld", i % 10000, i % 100);
    std::snprintf(l.note, sizeof l.note, i % 7 ? "plain note %ld" : "it's \"quoted\" %ld", i);
    return l;
}

class OrderLine : public ASDomain {
  public:
    OrderLine(const std::string& table, const Line& l) : ASDomain(Str(table), Str("OrderLine")) {
        AddColumn(aOrder, order);
        AddColumn(aLine, line);
        AddColumn(aSku, sku);
        AddColumn(aQty, qty);
        AddColumn(aPrice, price);
        AddColumn(aNote, note);
        order = l.order;
        line = Int(l.line);
        sku = l.sku;
        qty = Int(l.qty);
        price = Double(std::atof(l.price));
        note = l.note;
    }

    ASStr order{12};
    ASInt line;
    ASStr sku{12};
    ASInt qty;
    ASDCurrency price;
    ASVStr note{40};
    ASAttribute aOrder{Str("order_no"), Str("Order"), 0, ASAttribute::Key};
    ASAttribute aLine{Str("line_no"), Str("Line"), 0, ASAttribute::Key};
    ASAttribute aSku{Str("sku"), Str("Sku"), 0, 0};
    ASAttribute aQty{Str("qty"), Str("Qty"), 0, 0};
    ASAttribute aPrice{Str("price"), Str("Price"), 0, 0};
    ASAttribute aNote{Str("note"), Str("Note"), 0, 0};
};

std::string Digest(MYSQL* m, const std::string& table) {
    Run(m, "SELECT CONCAT(COUNT(*), '/', COALESCE(SUM(CRC32(CONCAT_WS('|', order_no, line_no, sku, qty, price, "
           "note))), 0)) FROM `" +
               table + "`");
    MysqlResult r(mysql_store_result(m));
    MYSQL_ROW row = r ? mysql_fetch_row(r.get()) : nullptr;
    return row && row[0] ? row[0] : "?";
}

// The plain client loop: multi-row INSERTs of 1,000 rows, escaped by the client, then COMMIT.
void PlainLoop(MYSQL* m, const std::string& table, const std::vector<Line>& lines) {
    const std::string head = "INSERT INTO `" + table + "` (`order_no`, `line_no`, `sku`, `qty`, `price`, `note`) VALUES ";
    std::string q;
    char escaped[2 * 40 + 1];
    char number[16];
    auto text = [&](const char* v) {
        const unsigned long n = mysql_real_escape_string(m, escaped, v, static_cast<unsigned long>(std::strlen(v)));
        q += '\'';
        q.append(escaped, n);
        q += '\'';
    };
    for (std::size_t from = 0; from < lines.size(); from += 1000) {
        q = head;
        const std::size_t to = std::min(lines.size(), from + 1000);
        for (std::size_t i = from; i < to; ++i) {
            const Line& l = lines[i];
            q += i == from ? "(" : ",(";
            text(l.order);
            std::snprintf(number, sizeof number, ",'%d',", l.line);
            q += number;
            text(l.sku);
            std::snprintf(number, sizeof number, ",'%d','", l.qty);
            q += number;
            q += l.price;
            q += "',";
            text(l.note);
            q += ')';
        }
        if (mysql_real_query(m, q.data(), static_cast<unsigned long>(q.size())) != 0)
            Fail(std::string("plain INSERT: ") + mysql_error(m));
    }
    Run(m, "COMMIT");
}

}  // namespace

int main(int argc, char** argv) {
    return Main([&] {
        long rows = 50000;
        long single = 5000;
        int repeat = 5;
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            if (i + 1 >= argc) Fail("missing value after " + a);
            if (a == "--rows") rows = PositiveNumber(a, argv[++i]);
            else if (a == "--single") single = PositiveNumber(a, argv[++i]);
            else if (a == "--repeat") repeat = static_cast<int>(PositiveNumber(a, argv[++i]));
            else Fail("unknown option " + a);
        }
        if (single > rows) single = rows;
        const std::string bulkTable = UniqueTableName("bulk_lib");
        const std::string plainTable = UniqueTableName("bulk_plain");
        Mysql plain = Connect();
        Run(plain.get(), "CREATE TABLE `" + bulkTable + "` (" + kLineColumns + ") ENGINE=InnoDB");
        TableGuard dropBulk(bulkTable);
        Run(plain.get(), "CREATE TABLE `" + plainTable + "` (" + kLineColumns + ") ENGINE=InnoDB");
        TableGuard dropPlain(plainTable);
        Run(plain.get(), "SET autocommit=0");

        std::vector<Line> lines;
        lines.reserve(static_cast<std::size_t>(rows));
        for (long i = 0; i < rows; ++i) lines.push_back(MakeLine(i));
        std::vector<std::unique_ptr<OrderLine>> records;
        records.reserve(lines.size());
        for (const Line& l : lines) records.push_back(std::make_unique<OrderLine>(bulkTable, l));

        ASSession session(DsnParameters(), 0, false);  // outside autocommit: one transaction
        auto empty = [&](const std::string& table) { Run(plain.get(), "TRUNCATE TABLE `" + table + "`"); };

        // Memory: the peak resident size during one InsertAll beyond what the process held
        // with the records built (the peak is reset first).
        empty(bulkTable);
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long before = StatusKb("VmRSS");
        session.InsertAll(records.begin(), records.end());
        session.Commit();
        const double extraMiB = static_cast<double>(StatusKb("VmHWM") - before) / 1024;

        std::vector<double> bulkMs, plainMs, singleMs, loadMs;
        const std::string file = "/tmp/sqlrel_bulk_bench_" + std::to_string(getpid()) + ".txt";
        {
            std::ofstream out(file);
            for (const Line& l : lines)
                out << l.order << '\t' << l.line << '\t' << l.sku << '\t' << l.qty << '\t' << l.price << '\t' << l.note
                    << '\n';
        }
        Mysql loader = Connect();
        std::string digest;
        for (int k = 0; k < repeat; ++k) {
            empty(bulkTable);
            Stopwatch a;
            if (session.InsertAll(records.begin(), records.end()) != rows) Fail("InsertAll: wrong row count");
            session.Commit();
            bulkMs.push_back(a.Ms());
            empty(plainTable);
            Stopwatch b;
            PlainLoop(plain.get(), plainTable, lines);
            plainMs.push_back(b.Ms());
            if (k == 0) {
                digest = Digest(plain.get(), plainTable);
                if (Digest(plain.get(), bulkTable) != digest)
                    Fail("the tables differ: " + Digest(plain.get(), bulkTable) + " against " + digest);
            }

            empty(bulkTable);
            Stopwatch c;
            for (long i = 0; i < single; ++i) session.Insert(*records[static_cast<std::size_t>(i)]);
            session.Commit();
            singleMs.push_back(c.Ms() * static_cast<double>(rows) / static_cast<double>(single));

            empty(plainTable);
            Stopwatch d;
            const std::string load = "LOAD DATA LOCAL INFILE '" + file + "' INTO TABLE `" + plainTable +
                                     "` (order_no, line_no, sku, qty, price, note)";
            if (mysql_real_query(loader.get(), load.data(), static_cast<unsigned long>(load.size())) != 0) {
                unlink(file.c_str());
                Fail(std::string("LOAD DATA LOCAL INFILE: ") + mysql_error(loader.get()));
            }
            loadMs.push_back(d.Ms());
            if (k == 0 && Digest(plain.get(), plainTable) != digest)
                Fail("LOAD DATA LOCAL INFILE left other rows: " + Digest(plain.get(), plainTable) + " against " + digest);
        }
        unlink(file.c_str());

        std::printf("Bulk load of %ld order lines (two-column key, CHAR(12), INT, DECIMAL(10,2), VARCHAR(40)), "
                    "%d pairs:\n",
                    rows, repeat);
        std::printf("  InsertAll, one transaction   %9.1f ms\n", Median(bulkMs));
        std::printf("  plain multi-row INSERTs      %9.1f ms\n", Median(plainMs));
        std::printf("  Insert one at a time         %9.1f ms (%ld rows, scaled)\n", Median(singleMs), single);
        std::printf("  LOAD DATA LOCAL INFILE       %9.1f ms\n", Median(loadMs));
        ReportAtMost("ratio InsertAll/plain multi-row loop", PairedRatio("InsertAll/plain by pair", bulkMs, plainMs),
                     0.9);
        ReportAtLeast("ratio Insert one at a time/InsertAll",
                      PairedRatio("Insert/InsertAll by pair", singleMs, bulkMs), 8);
        std::printf("  ratio InsertAll/LOAD DATA LOCAL INFILE: %.2f (a figure, no goal)\n",
                    PairedRatio("InsertAll/LOAD DATA by pair", bulkMs, loadMs));
        ReportAtMost("memory of InsertAll beyond the records", extraMiB, 16, " MiB");
        return 0;
    });
}
