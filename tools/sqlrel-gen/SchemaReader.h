#ifndef SQLREL_TOOLS_SQLREL_GEN_SCHEMAREADER_H
#define SQLREL_TOOLS_SQLREL_GEN_SCHEMAREADER_H

#include <stdexcept>
#include <string>

#include "tools/sqlrel-gen/RecordClassGenerator.h"

class ASSession;

namespace sqlrelgen {

// A table that the server does not describe.
class TableNotFound : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads a table's columns and primary key from information_schema through the library's
// session and cursors. The names are matched exactly (information_schema compares them
// without regard to case, so the rows are checked again byte for byte).
class SchemaReader {
  public:
    explicit SchemaReader(ASSession& session) : session_(session) {}

    // The columns of database.table in table order; throws TableNotFound when the server
    // describes no such table, AException for a failing statement.
    TableDescription Read(const std::string& database, const std::string& table);

  private:
    ASSession& session_;
};

}  // namespace sqlrelgen

#endif
