/*
 * Extracts the column list and trailing options of the first CREATE TABLE in a DDL file, in the
 * form TempTable's constructor takes.
 */
#include "support/TableDdl.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testdb {

TableDdl readTableDdl(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string sql = text.str();
    const std::size_t create = sql.find("CREATE TABLE ");
    // With no CREATE TABLE, open stays npos and the check below throws.
    const std::size_t open = create == std::string::npos ? create : sql.find('(', create);
    const std::size_t close = sql.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        throw std::runtime_error(path + " holds no CREATE TABLE name (...)");
    // The closing parenthesis is the file's last one: for "CREATE TABLE t (a INT, PRIMARY KEY (a))
    // ENGINE=InnoDB;" columns is "a INT, PRIMARY KEY (a)" and options " ENGINE=InnoDB;" with
    // whatever follows.
    return {sql.substr(open + 1, close - open - 1), sql.substr(close + 1)};
}

}  // namespace testdb
