#ifndef SQLREL_TESTS_SUPPORT_TABLEDDL_H
#define SQLREL_TESTS_SUPPORT_TABLEDDL_H

#include <string>

namespace testdb {

// The first CREATE TABLE of a DDL file split as a TempTable takes it: the text between its
// parentheses and the table options after them.
struct TableDdl {
    std::string columns;
    std::string options;
};

// Reads the DDL file at path; throws std::runtime_error when it cannot be read or holds no
// CREATE TABLE name (...).
TableDdl readTableDdl(const std::string& path);

}  // namespace testdb

#endif
