// sqlrel-gen's names for a table's members: the first line of the input is the table name,
// every further line a column name (all INT columns); the first byte picks the base class.
//
// Invariants: the generator prints a class or throws GeneratorError, nothing else; when it
// prints one, every member name is a valid C++ identifier, no two members share a name, none
// is named as the class, and each column's members are the ones the class registers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "tools/sqlrel-gen/RecordClassGenerator.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace sqlrelgen;

namespace {

// Letters, digits and "_", not starting with a digit or "_", no "__" (names the
// implementation reserves), not empty; keywords are RecordClassGenerator::IsIdentifier's test.
bool validIdentifier(const std::string& name) {
    if (name.empty() || name[0] == '_' || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    return name.find("__") == std::string::npos && RecordClassGenerator::IsIdentifier(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const BaseClass bases[] = {BaseClass::Domain, BaseClass::SimpleCache, BaseClass::InsertableCache,
                               BaseClass::UpdatableCache, BaseClass::Cache};
    GeneratorOptions options;
    options.base = bases[data[0] % 5];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    TableDescription table;
    std::size_t start = 0;
    bool first = true;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (first) {
            table.name = line;
            first = false;
        } else {
            ColumnDescription column;
            column.name = line;
            column.dataType = "int";
            column.columnType = "int(11)";
            table.columns.push_back(column);
        }
        start = end + 1;
    }

    // Each name on its own: an identifier or a GeneratorError.
    for (const ColumnDescription& column : table.columns) {
        try {
            FUZZ_REQUIRE(validIdentifier(RecordClassGenerator::FieldName(column.name)));
            FUZZ_REQUIRE(validIdentifier(RecordClassGenerator::AttributeName(column.name)));
        } catch (const GeneratorError&) {
        }
    }

    std::string header;
    try {
        header = RecordClassGenerator(options).Generate(table);
    } catch (const GeneratorError& e) {
        FUZZ_REQUIRE(!e.Problems().empty());
        return 0;
    }

    const std::string className = RecordClassGenerator::DefaultClassName(table.name);
    FUZZ_REQUIRE(validIdentifier(className));
    std::set<std::string> names;
    for (const ColumnDescription& column : table.columns) {
        const std::string field = RecordClassGenerator::FieldName(column.name);
        const std::string attribute = RecordClassGenerator::AttributeName(column.name);
        FUZZ_REQUIRE(validIdentifier(field) && validIdentifier(attribute));
        FUZZ_REQUIRE(field != className && attribute != className);
        FUZZ_REQUIRE(names.insert(field).second);
        FUZZ_REQUIRE(names.insert(attribute).second);
        FUZZ_REQUIRE(header.find("        AddColumn(" + attribute + ", " + field + ");\n") != std::string::npos);
    }
    return 0;
}
