// Writes an order so that a lost connection does not lose it or write it twice: the whole
// transaction is run again, and the order's own number tells whether an attempt whose end
// was not seen was committed after all.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "sqlrel/sqlrel.h"

struct Order : ASDomain {
    Order() : ASDomain(Str("guide_order"), Str("Order")) {
        AddColumn(aNumber, number);
        AddColumn(aItem, item);
        AddColumn(aQuantity, quantity);
    }
    ASInt number;  // chosen by the application, not AUTO_INCREMENT
    ASVStr item{40};
    ASInt quantity;
    ASAttribute aNumber{Str("number"), Str("Number"), 0, ASAttribute::Key};
    ASAttribute aItem{Str("item")};
    ASAttribute aQuantity{Str("quantity")};
};

// The failures after which the transaction is gone and may be run again from the start.
bool TransactionLost(const AException& e) {
    switch (e.ServerError()) {
        case 2006:  // the connection was lost (a node failed, the proxy cut it)
        case 2013:
        case 2026:  // the same over TLS
        case 1047:  // a node that cannot serve refused the statement
        case 1180:
        case 1213:  // a deadlock: the server rolled the transaction back
            return e.code() == 102;
        default:
            return false;
    }
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s user:password@database/host:port\n", argv[0]);
        return 2;
    }
    std::map<std::string, std::string> parameters = ASSession::ParseConnectionString(Str(argv[1]));
    parameters["AutoCommit"] = "on";
    ASSession session(parameters, 0, false);
    Str drop("DROP TABLE IF EXISTS guide_order");
    session.Execute(drop);
    Str create("CREATE TABLE guide_order (number INT PRIMARY KEY, item VARCHAR(40), quantity INT)");
    session.Execute(create);
    // Only for this demonstration: the server closes a connection idle for a second, as if
    // the node it runs on had failed.
    Str shortWait("SET SESSION wait_timeout = 1");
    session.Execute(shortWait);

    Order order;
    order.number = 1001;
    order.item = "Teapot";
    order.quantity = 2;
    for (int attempt = 1;; ++attempt) {
        try {
            ASTransaction transaction(session);
            if (attempt == 1) std::this_thread::sleep_for(std::chrono::seconds(2));  // the "failure"
            session.Insert(order);
            transaction.Commit();
            std::printf("attempt %d: order %d committed\n", attempt, int(order.number));
            break;
        } catch (const AException& e) {
            if (e.ServerError() == 1062 && attempt > 1) {  // an earlier attempt was committed
                std::printf("attempt %d: order %d was there already\n", attempt, int(order.number));
                break;
            }
            if (!TransactionLost(e) || attempt == 3) throw;
            std::printf("attempt %d: transaction lost (code %d), running it again\n", attempt, e.code());
        }
    }
    return 0;
}
