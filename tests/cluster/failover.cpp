// The writer of the cluster failover table: inserts numbered rows through one session in a
// bounded loop while scripts/test-cluster.sh makes a failure happen, then counts the rows on
// every surviving node. Prints rows done, exceptions by code, rows missing and rows twice.
//
//   cluster_failover <dsn> <table> <rows> <pause ms> <autocommit on|off> <commit every>
//                    <count ports, comma-separated> [one statement to run instead of the loop]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <mysql.h>

#include "basert/AException.h"
#include "sqlrel/session/ASSession.h"

namespace {

// Records what became of each row number so the node counts can be judged. A number enters done
// only after its statement returned and, without autocommit, after its batch's commit returned.
// The exceptions map counts every caught AException by its code.
struct Run {
    std::set<int> done;       // committed, the call returned normally
    std::set<int> abandoned;  // a statement of the batch failed: the batch must be absent
    std::set<int> uncertain;  // the reply of a write or a commit was lost: present at most once
    std::map<int, int> exceptions;
};

std::string join(const std::map<int, int>& counts) {
    if (counts.empty()) return "none";
    std::string out;
    for (const auto& c : counts) out += (out.empty() ? "" : ", ") + std::to_string(c.first) + " x" + std::to_string(c.second);
    return out;
}

// Inserts rows 1 to rows, one statement each. Without autocommit, successful numbers collect in
// batch. A failed statement moves the whole open batch, and its own number, to abandoned. With
// autocommit, each row is a batch of one and goes to done on the same pass.
void insertRows(ASSession& session, const std::string& table, int rows, int pauseMs, bool autocommit,
                int commitEvery, Run& run) {
    std::vector<int> batch;
    for (int i = 1; i <= rows; ++i) {
        Str insert("INSERT INTO " + table + " (n) VALUES (" + std::to_string(i) + ")");
        try {
            session.Execute(insert);
            batch.push_back(i);
        } catch (const AException& e) {
            ++run.exceptions[e.code()];
            if (autocommit) {
                run.uncertain.insert(i);
            } else {
                run.abandoned.insert(batch.begin(), batch.end());
                run.abandoned.insert(i);
                batch.clear();
            }
        }
        // With commitEvery 3 and 7 rows, commits follow rows 3, 6 and 7. An empty batch, for
        // example after an abandon, skips Commit and adds nothing to done.
        if (autocommit || i % commitEvery == 0 || i == rows) {
            try {
                if (!autocommit && !batch.empty()) session.Commit();
                run.done.insert(batch.begin(), batch.end());
            } catch (const AException& e) {
                ++run.exceptions[e.code()];
                // A lost commit reply leaves the batch's rows possibly stored, so they go to
                // uncertain rather than to done or abandoned.
                run.uncertain.insert(batch.begin(), batch.end());
            }
            batch.clear();
        }
        // The pause follows every row, failed ones included, so the loop runs at least rows ×
        // pauseMs.
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
}

// Counts each number's rows on one node; false when the node does not answer.
bool countOnNode(const std::map<std::string, std::string>& p, unsigned int port, const std::string& table,
                 std::map<int, int>& counts) {
    MYSQL* m = mysql_init(nullptr);
    // The chain stops at the first failing call, so mysql_error below reports that call.
    // wsrep_sync_wait = 1 makes the SELECT wait for this node to catch up with the cluster before
    // it reads.
    bool ok = mysql_real_connect(m, p.at("Host").c_str(), p.at("UserName").c_str(), p.at("Password").c_str(),
                                 p.at("Database").c_str(), port, nullptr, 0) != nullptr &&
              mysql_query(m, "SET SESSION wsrep_sync_wait = 1") == 0 &&
              mysql_query(m, ("SELECT n, COUNT(*) FROM " + table + " GROUP BY n").c_str()) == 0;
    if (ok) {
        MYSQL_RES* result = mysql_store_result(m);
        while (MYSQL_ROW row = mysql_fetch_row(result)) counts[std::atoi(row[0])] = std::atoi(row[1]);
        mysql_free_result(result);
    } else {
        std::printf("node %u: %s\n", port, mysql_error(m));
    }
    // The handle comes from mysql_init, so it is closed whether or not the connect succeeded.
    mysql_close(m);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr, "usage: %s dsn table rows pause-ms on|off commit-every ports [statement]\n", argv[0]);
        return 2;
    }
    auto params = ASSession::ParseConnectionString(Str(argv[1]));
    const std::string table = argv[2];
    const int rows = std::atoi(argv[3]);
    const int pauseMs = std::atoi(argv[4]);
    const bool autocommit = std::string(argv[5]) == "on";
    // The value is kept at 1 or more, so i % commitEvery in insertRows never divides by zero.
    const int commitEvery = std::max(1, std::atoi(argv[6]));
    params["AutoCommit"] = autocommit ? "on" : "off";

    Run run;
    const auto started = std::chrono::steady_clock::now();
    {
        ASSession session(params, 0, false);
        if (argc > 8) {
            Str statement(argv[8]);
            try {
                session.Execute(statement);
                if (!autocommit) session.Commit();
                // The single statement is tracked as number 1, and any exception makes its outcome
                // uncertain.
                run.done.insert(1);
            } catch (const AException& e) {
                ++run.exceptions[e.code()];
                run.uncertain.insert(1);
                std::printf("exception: code %d: %s\n", e.code(), std::string(e.what()).substr(0, 120).c_str());
            }
        } else {
            insertRows(session, table, rows, pauseMs, autocommit, commitEvery, run);
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf("calls took %.1f s\n", seconds);
    std::printf("rows done: %zu\n", run.done.size());
    std::printf("exceptions by code: %s\n", join(run.exceptions).c_str());
    int worstMissing = 0, worstTwice = 0, worstAbandoned = 0, worstPresent = 0;
    bool failed = false;
    std::stringstream ports(argv[7]);
    // The ports are split on commas; for example, "3306,3307" counts two nodes separately. A node
    // that does not answer is skipped but makes the exit code 1.
    for (std::string port; std::getline(ports, port, ',');) {
        std::map<int, int> counts;
        if (!countOnNode(params, static_cast<unsigned int>(std::atoi(port.c_str())), table, counts)) {
            failed = true;
            continue;
        }
        int missing = 0, twice = 0, abandoned = 0, present = 0;
        // Only numbers in done are expected on a node, so uncertain ones never count as missing.
        for (int n : run.done) missing += counts.count(n) ? 0 : 1;
        for (const auto& c : counts) {
            twice += c.second > 1 ? 1 : 0;
            abandoned += run.abandoned.count(c.first) ? 1 : 0;
            present += c.second;
        }
        std::printf("node %s: %d rows, missing %d, twice %d, abandoned present %d\n", port.c_str(), present,
                    missing, twice, abandoned);
        worstMissing = std::max(worstMissing, missing);
        worstTwice = std::max(worstTwice, twice);
        worstAbandoned = std::max(worstAbandoned, abandoned);
        worstPresent = std::max(worstPresent, present);
    }
    // Each figure is the worst value over the nodes that answered, not a sum of them.
    std::printf("rows missing: %d\nrows twice: %d\nabandoned present: %d\nrows present: %d\n", worstMissing,
                worstTwice, worstAbandoned, worstPresent);
    return failed ? 1 : 0;
}
