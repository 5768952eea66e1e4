// Built against the installed package: proves that the headers, the libraries and the
// CMake package are complete, by declaring a record and rendering a condition on it.
#include <cstdio>
#include <string>

#include "sqlrel/sqlrel.h"

namespace {
struct Item : ASDomain {
    Item() : ASDomain(Str("shop.item"), Str("Item")) {
        AddColumn(aId, id);
        AddColumn(aName, name);
    }
    ASInt id;
    ASVStr name{40};
    ASAttribute aId{Str("id"), Str("Id"), 0, ASAttribute::Key};
    ASAttribute aName{Str("name")};
};
}  // namespace

int main() {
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
    return 0;
}
