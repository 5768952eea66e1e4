// Built against the installed package: proves that the headers, the libraries and the
// CMake package are complete, by declaring a record and rendering a condition on it. Given a
// connection string, it also writes the record to that server and reads it back.
#include <cstdio>
#include <cstring>
#include <string>

#include "sqlrel/sqlrel.h"

namespace {
struct Item : ASDomain {
    explicit Item(const char* table = "shop.item") : ASDomain(Str(table), Str("Item")) {
        AddColumn(aId, id);
        AddColumn(aName, name);
    }
    ASInt id;
    ASVStr name{40};
    ASAttribute aId{Str("id"), Str("Id"), 0, ASAttribute::Key};
    ASAttribute aName{Str("name")};
};

// Creates a table, inserts a record, reads it back by key and drops the table.
int roundTrip(const char* connection) {
    ASSession session(Str(connection), 0, false);
    Str drop("DROP TABLE IF EXISTS consumer_item");
    Str create("CREATE TABLE consumer_item (id INT PRIMARY KEY, name VARCHAR(40))");
    session.Execute(drop);
    session.Execute(create);
    Item written("consumer_item");
    written.id = 7;
    written.name = "O'Brien \xF0\x9F\x98\x80";
    session.Insert(written);
    Item read("consumer_item");
    read.id = 7;
    std::int64_t found = session.Select(read);
    session.Execute(drop);
    session.Commit();
    if (found != 1 || std::strcmp(read.name.str(), written.name.str()) != 0) {
        std::fprintf(stderr, "consumer: read back %lld rows, name [%s]\n", static_cast<long long>(found),
                     read.name.str());
        return 1;
    }
    std::printf("consumer: round trip through the server: %s\n", read.name.str());
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    Item item;
    std::string alias = item.Alias().str();
    std::string from = item.Query(Str("`"), Str("`")).str();
    std::string expected = "`shop`.`item` " + alias;
    ASComparison c = item.aName == "O'Brien";
    std::string where = c.Query().str();
    if (from != expected || where.find("O\\'Brien") == std::string::npos) {
        std::fprintf(stderr, "consumer: unexpected texts: [%s] [%s]\n", from.c_str(), where.c_str());
        return 1;
    }
    std::printf("consumer: %s WHERE %s\n", from.c_str(), where.c_str());
    return argc > 1 ? roundTrip(argv[1]) : 0;
}
