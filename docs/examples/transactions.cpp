// What autocommit decides: the rows of a session that ends without Commit are gone, an
// ASTransaction commits or rolls back its statements together, and a lost connection costs
// the open transaction but not a statement under autocommit.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "item.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s user:password@database/host:port\n", argv[0]);
        return 2;
    }
    std::map<std::string, std::string> parameters = ASSession::ParseConnectionString(Str(argv[1]));
    parameters["AutoCommit"] = "on";
    ASSession observer(parameters, 0, false);  // sees committed rows only
    CreateItemTable(observer);
    Item kettle;
    kettle.id = 2;
    kettle.name = "Kettle";
    kettle.price = 39.0;
    Item found;

    {
        ASSession session(Str(argv[1]), 0, false);  // autocommit off, the default
        session.Insert(kettle);
    }  // no Commit: the server rolls the insert back when the connection closes
    found.id = 2;
    std::printf("without Commit: %s\n", observer.Select(found) ? "kept" : "gone");

    ASSession session(parameters, 0, false);  // autocommit on
    {
        ASTransaction transaction(session);  // START TRANSACTION
        session.Insert(kettle);
    }  // left without Commit: rolled back
    std::printf("scope without Commit: %s\n", observer.Select(found) ? "kept" : "gone");
    {
        ASTransaction transaction(session);
        session.Insert(kettle);
        transaction.Commit();
    }
    std::printf("scope with Commit: %s\n", observer.Select(found) ? "kept" : "gone");

    // The server closes a connection idle for longer than wait_timeout. The SET is given to
    // every new connection of the session too.
    Str shortWait("SET SESSION wait_timeout = 1");
    session.Execute(shortWait);
    ASSession inTransaction(Str(argv[1]), 0, false);
    inTransaction.Execute(shortWait);
    Item cup;
    cup.id = 3;
    cup.name = "Cup";
    cup.price = 4.25;
    inTransaction.Insert(cup);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // both connections are closed now

    Str discount("UPDATE guide_item SET price = price - 1 WHERE id = 1");
    session.Execute(discount);  // sent on a new connection: it cannot have run on the old one
    found.id = 1;
    observer.Select(found);
    std::printf("autocommit: the update ran on a new connection, teapot %g\n", double(found.price));
    Item saucer;
    saucer.id = 4;
    saucer.name = "Saucer";
    saucer.price = 3.5;
    try {
        inTransaction.Insert(saucer);
    } catch (const AException& e) {
        std::printf("in a transaction: code %d, the transaction is gone\n", e.code());
    }
    inTransaction.Insert(saucer);  // the next call runs on the new connection
    inTransaction.Commit();
    found.id = 3;
    std::printf("cup: %s, ", observer.Select(found) ? "kept" : "gone");
    found.id = 4;
    std::printf("saucer: %s\n", observer.Select(found) ? "kept" : "gone");
    return 0;
}
