// A cache answers a repeated Get from memory: it does not see what others write to the table.
#include <cstdio>
#include <map>
#include <string>

#include "item.h"

// The record class as a cache. ASDomain and ASSimpleCache are virtual bases: the most derived
// class constructs them.
struct ItemCache : ASCache {
    explicit ItemCache(ASSession* session)
        : ASDomain(Str("guide_item"), Str("Item")), ASSimpleCache(session, 0), ASCache(session, 0) {
        AddColumn(aId, id);
        AddColumn(aName, name);
        AddColumn(aPrice, price);
    }
    ASInt id;
    ASVStr name{40};
    ASDouble price;
    ASAttribute aId{Str("id"), Str("Id"), 0, ASAttribute::Key};
    ASAttribute aName{Str("name")};
    ASAttribute aPrice{Str("price")};
};

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s user:password@database/host:port\n", argv[0]);
        return 2;
    }
    std::map<std::string, std::string> parameters = ASSession::ParseConnectionString(Str(argv[1]));
    parameters["AutoCommit"] = "on";
    ASSession session(parameters, 0, false);
    CreateItemTable(session);
    ItemCache items(&session);
    items.SetReadOnlyGets(1);  // reads take no row lock

    items.id = 1;
    items.Get(-1);  // read from the table and remembered
    std::printf("first Get: %g\n", double(items.price));

    ASSession other(parameters, 0, false);
    Str raise("UPDATE guide_item SET price = 26 WHERE id = 1");
    other.Execute(raise);
    items.id = 1;
    items.Get(-1);  // answered from memory
    std::printf("after another session's update: %g\n", double(items.price));

    Item fresh;
    fresh.id = 1;
    session.Select(fresh);
    std::printf("a Select of the same session: %g\n", double(fresh.price));

    items.Clear();             // forgets every record
    items.SetReadOnlyGets(1);  // which Clear switched off
    items.id = 1;
    items.Get(-1);
    std::printf("after Clear: %g\n", double(items.price));

    items.price = 27.5;
    items.Put();  // UPDATE at once, and remembered
    session.Select(fresh);
    std::printf("after Put: %g in the table\n", double(fresh.price));
    return 0;
}
