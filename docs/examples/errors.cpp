// What a failed statement throws, and which failures leave the transaction open.
#include <cstdio>
#include <map>
#include <string>

#include "item.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s user:password@database/host:port\n", argv[0]);
        return 2;
    }
    ASSession session(Str(argv[1]), 0, false);
    CreateItemTable(session);
    Str lines(
        "CREATE TABLE guide_line (id INT PRIMARY KEY, item INT,"
        " FOREIGN KEY (item) REFERENCES guide_item (id))");
    session.Execute(lines);

    Item kettle;
    kettle.id = 2;
    kettle.name = "Kettle";
    kettle.price = 39.0;
    session.Insert(kettle);
    try {
        session.Insert(kettle);  // the same key again
    } catch (const AException& e) {
        std::printf("code %d, server error %u, SQLSTATE %s\n", e.code(), e.ServerError(), e.SqlState());
        std::printf("%s\n", e.Message());  // what() holds the statement and its values as well
    }
    session.Commit();  // the first insert was still part of the open transaction
    Item found;
    found.id = 2;
    std::printf("after Commit: %s\n", session.Select(found) ? "kettle kept" : "kettle gone");

    Str line("INSERT INTO guide_line VALUES (1, 2)");
    session.Execute(line);
    try {
        session.Delete(kettle);  // a line refers to it
    } catch (const AException& e) {
        std::printf("code %d, server error %u, SQLSTATE %s\n", e.code(), e.ServerError(), e.SqlState());
    }
    session.Commit();
    Str drop("DROP TABLE guide_line");
    session.Execute(drop);
    return 0;
}
