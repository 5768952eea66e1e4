// The README's first example, kept compiling and running against the server.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "sqlrel/sqlrel.h"
#include "support/TestDb.h"

namespace {

// One record class per table: a field value and an attribute per column.
struct Item : ASDomain {
    explicit Item(const Str& table) : ASDomain(table, Str("Item")) {
        AddColumn(aId, id);
        AddColumn(aName, name);
        AddColumn(aPrice, price);
    }
    ASInt id;
    ASVStr name{40};
    ASDouble price;
    ASAttribute aId{Str("id"), Str("Id"), 0, ASAttribute::Key | ASAttribute::AutoIncrement};
    ASAttribute aName{Str("name")};
    ASAttribute aPrice{Str("price")};
};

std::string quickstart(const Str& dsn, const Str& table) {
    std::ostringstream out;
    ASSession session(dsn, 0, false);  // user:password@database/host:port
    Item item(table);
    const char* names[] = {"Teapot", "Kettle", "Cup"};
    double prices[] = {24.5, 39.0, 4.25};
    for (int i = 0; i < 3; ++i) {
        item.name = names[i];
        item.price = prices[i];
        session.Insert(item);  // INSERT INTO `item` (`name`, `price`) VALUES (...)
    }
    item.id = session.GetInsertId();
    session.Select(item);  // reads the record by its key
    out << int(item.id) << " " << item.name.str() << "\n";
    session.Commit();

    Item row(table);  // every item under 30, cheapest first
    ASCursor cursor(&session);
    cursor.Where(row.aPrice < 30.0);
    cursor.Order(ASOrder(Str("")) + row.aPrice);
    while (cursor.Fetch(row)) out << row.name.str() << " " << double(row.price) << "\n";
    return out.str();
}

}  // namespace

TEST(ReadmeExample, RunsAsShown) {
    testdb::TempTable table("id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(40), price DOUBLE");
    std::string out = quickstart(Str(testdb::testDsn().c_str()), Str(table.name().c_str()));
    EXPECT_EQ(out.substr(out.find(' ')), " Cup\nCup 4.25\nTeapot 24.5\n");
}
