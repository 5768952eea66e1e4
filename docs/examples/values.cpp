// Nulls, ranges, times and text rooms as the field values hold them.
#include <climits>
#include <cstdio>
#include <map>
#include <string>

#include "sqlrel/sqlrel.h"

// Walks one table's rows through the field types: a row written from the fields, a time set by the
// server, a Select of a missing row, and rows put in by plain SQL with values the fields cannot
// represent, each Select's exception caught and printed.
struct Reading : ASDomain {
    Reading() : ASDomain(Str("guide_reading"), Str("Reading")) {
        AddColumn(aId, id);
        AddColumn(aCount, count);
        AddColumn(aTaken, taken);
        AddColumn(aLabel, label);
    }
    ASInt id;
    ASInt count;
    ASTime taken{Int::null_value};
    ASVStr label{5};  // five bytes, not five characters
    ASAttribute aId{Str("id"), Str("Id"), 0, ASAttribute::Key};
    ASAttribute aCount{Str("count")};
    ASAttribute aTaken{Str("taken")};
    ASAttribute aLabel{Str("label")};
};

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s user:password@database/host:port\n", argv[0]);
        return 2;
    }
    std::map<std::string, std::string> parameters = ASSession::ParseConnectionString(Str(argv[1]));
    parameters["AutoCommit"] = "on";
    ASSession session(parameters, 0, false);
    Str drop("DROP TABLE IF EXISTS guide_reading");
    session.Execute(drop);
    Str create(
        "CREATE TABLE guide_reading (id INT PRIMARY KEY, count INT, taken DATETIME,"
        " label VARCHAR(20))");
    // The column allows 20 characters, so the five-byte limit on label is the field's own.
    session.Execute(create);

    Reading r;
    r.id = 1;
    r.count = INT_MIN;  // the null marker: written as NULL
    r.taken = 0;        // seconds since 1970-01-01 00:00:00 UTC
    r.label = "Crème brûlée";
    std::printf("count %s, label \"%s\"\n", r.count.getstr().str(), r.label.str());
    session.Insert(r);

    Str serverTime("UPDATE guide_reading SET taken = FROM_UNIXTIME(86400) WHERE id = 1");
    // FROM_UNIXTIME(86400) is one day after the epoch, so with the connection in UTC the Select
    // reads taken back as 86400 seconds.
    session.Execute(serverTime);  // the connection's time zone is UTC
    session.Select(r);
    std::printf("taken %s, %d seconds\n", r.taken.getstr().str(), int(r.taken));

    r.id = 2;
    std::printf("no row 2: Select gives %d, label still \"%s\"\n", int(session.Select(r)), r.label.str());

    Str outside(
        "INSERT INTO guide_reading VALUES (3, -2147483648, NULL, NULL),"
        " (4, 0, '2038-01-19 03:14:08', NULL)");
    session.Execute(outside);
    // Row 3 stores INT_MIN, the null marker, as a real count and row 4 a time one second past a
    // signed 32-bit second count; each is read in its own try, so one failure does not skip the
    // other.
    for (int id = 3; id <= 4; ++id) {
        r.id = id;
        try {
            session.Select(r);
        } catch (const AException& e) {
            std::printf("row %d: \"%s\"\n", id, e.what());
        }
    }
    return 0;
}
