// Opens sessions from the string form and from the map form of the parameters.
#include <cstdio>
#include <map>
#include <string>

#include "sqlrel/sqlrel.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s user:password@database/host:port\n", argv[0]);
        return 2;
    }
    ASSession session(Str(argv[1]), 0, false);
    std::printf("string form: autocommit %s\n", session.AutoCommitting() ? "on" : "off");

    // The map form takes every parameter; the string form gives the first ones.
    std::map<std::string, std::string> parameters = ASSession::ParseConnectionString(Str(argv[1]));
    parameters["AutoCommit"] = "on";
    parameters["EmulateSequences"] = "no";  // no second connection: no sequences drawn here
    ASSession committing(parameters, 0, false);
    std::printf("map form: autocommit %s\n", committing.AutoCommitting() ? "on" : "off");

    // The password ends at its first '@': the rest is taken for the database.
    std::map<std::string, std::string> cut = ASSession::ParseConnectionString(Str("shop:p@ss@shop/db1:3306"));
    std::printf("password \"%s\", database \"%s\"\n", cut["Password"].c_str(), cut["Database"].c_str());

    // A refused login throws from the constructor, after a pause of a second.
    parameters["Password"] = "not the password";
    try {
        ASSession refused(parameters, 0, false);
    } catch (const AException& e) {
        std::printf("refused: code %d, server error %u, SQLSTATE %s\n", e.code(), e.ServerError(),
                    e.SqlState());
    }
    return 0;
}
