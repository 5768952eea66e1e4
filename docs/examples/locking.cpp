// A record Select locks its row until the transaction ends. In read-only mode it reads without
// a lock, from the snapshot the transaction took at its first read.
#include <cstdio>
#include <map>
#include <string>

#include "item.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s user:password@database/host:port\n", argv[0]);
        return 2;
    }
    ASSession clerk(Str(argv[1]), 0, false);
    CreateItemTable(clerk);
    ASSession auditor(Str(argv[1]), 0, false);
    Str shortWait("SET SESSION innodb_lock_wait_timeout = 1");  // 50 seconds by default
    auditor.Execute(shortWait);

    Item mine;
    mine.id = 1;
    clerk.Select(mine);  // SELECT ... FOR UPDATE: the clerk holds the row
    Item theirs;
    theirs.id = 1;
    try {
        auditor.Select(theirs);  // waits for the clerk's lock
    } catch (const AException& e) {
        std::printf("auditor gave up waiting: code %d, server error %u\n", e.code(), e.ServerError());
    }

    auditor.PushReadOnly();  // no FOR UPDATE from now on
    auditor.Select(theirs);
    std::printf("read-only, without waiting: %g\n", double(theirs.price));

    mine.price = 26.0;
    clerk.Update(mine);
    clerk.Commit();  // ends the clerk's transaction and its lock
    auditor.Select(theirs);
    std::printf("after the clerk's commit, same transaction: %g\n", double(theirs.price));
    auditor.Rollback();  // a new transaction, a new snapshot
    auditor.Select(theirs);
    std::printf("after Rollback: %g\n", double(theirs.price));
    auditor.PopReadOnly();
    return 0;
}
