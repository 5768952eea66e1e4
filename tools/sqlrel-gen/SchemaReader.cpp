/*
 * Reads one table's description in two cursor passes over information_schema. The first pass
 * collects the names of the columns in the PRIMARY index from STATISTICS. The second turns each
 * COLUMNS row into a ColumnDescription and marks it as a key column by looking its name up in that
 * list, so the key pass must come first. The rows are then ordered by ORDINAL_POSITION, and a
 * table that yields no rows raises TableNotFound.
 */
#include "tools/sqlrel-gen/SchemaReader.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "basert/Str.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASVStr.h"

namespace sqlrelgen {

namespace {

// Room for a name of 64 characters of four bytes each.
constexpr unsigned int kNameBytes = 256;
// COLUMN_TYPE is read for its "unsigned", the members' comments and the values of ENUM and
// SET columns: room for a SET's 64 values of 255 four-byte characters, and for long ENUMs. A
// longer list arrives cut and is refused as unreadable.
constexpr unsigned int kColumnTypeBytes = 256 * 1024;

// A NULL text becomes the empty string, so a NULL CHARACTER_SET_NAME and an empty one read the
// same.
std::string Text(const ASVStr& v) {
    return v.IsNull() ? std::string() : std::string(v.str());
}
// A NULL number becomes -1, the value ColumnDescription uses for numbers the server leaves NULL.
long long Number(const ASInt64& v) {
    return v.IsNull() ? -1 : static_cast<long long>(v);
}

// One row of information_schema.COLUMNS.
class ColumnsRow : public ASDomain {
  public:
    // The body runs after every member is built, so each AddColumn pairs an attribute with a field
    // value that already exists; a fetched row fills the values through these pairs.
    ColumnsRow() : ASDomain(Str("information_schema.COLUMNS"), Str("Columns")) {
        AddColumn(aSchema, schema);
        AddColumn(aTable, table);
        AddColumn(aName, name);
        AddColumn(aPosition, position);
        AddColumn(aDataType, dataType);
        AddColumn(aColumnType, columnType);
        AddColumn(aCharset, charset);
        AddColumn(aMaxLength, maxLength);
        AddColumn(aOctetLength, octetLength);
        AddColumn(aPrecision, precision);
        AddColumn(aScale, scale);
        AddColumn(aDatetimePrecision, datetimePrecision);
        AddColumn(aExtra, extra);
    }

    ASVStr schema{kNameBytes};
    ASVStr table{kNameBytes};
    ASVStr name{kNameBytes};
    ASInt64 position;
    ASVStr dataType{kNameBytes};
    ASVStr columnType{kColumnTypeBytes};
    ASVStr charset{kNameBytes};
    ASInt64 maxLength;
    ASInt64 octetLength;
    ASInt64 precision;
    ASInt64 scale;
    ASInt64 datetimePrecision;
    ASVStr extra{kNameBytes};

    ASAttribute aSchema{Str("TABLE_SCHEMA"), Str("Schema"), 0, 0};
    ASAttribute aTable{Str("TABLE_NAME"), Str("Table"), 0, 0};
    ASAttribute aName{Str("COLUMN_NAME"), Str("Name"), 0, 0};
    ASAttribute aPosition{Str("ORDINAL_POSITION"), Str("Position"), 0, 0};
    ASAttribute aDataType{Str("DATA_TYPE"), Str("DataType"), 0, 0};
    ASAttribute aColumnType{Str("COLUMN_TYPE"), Str("ColumnType"), 0, 0};
    ASAttribute aCharset{Str("CHARACTER_SET_NAME"), Str("Charset"), 0, 0};
    ASAttribute aMaxLength{Str("CHARACTER_MAXIMUM_LENGTH"), Str("MaxLength"), 0, 0};
    ASAttribute aOctetLength{Str("CHARACTER_OCTET_LENGTH"), Str("OctetLength"), 0, 0};
    ASAttribute aPrecision{Str("NUMERIC_PRECISION"), Str("Precision"), 0, 0};
    ASAttribute aScale{Str("NUMERIC_SCALE"), Str("Scale"), 0, 0};
    ASAttribute aDatetimePrecision{Str("DATETIME_PRECISION"), Str("DatetimePrecision"), 0, 0};
    ASAttribute aExtra{Str("EXTRA"), Str("Extra"), 0, 0};
};

// One row of information_schema.STATISTICS: a column of an index.
class IndexColumnRow : public ASDomain {
  public:
    IndexColumnRow() : ASDomain(Str("information_schema.STATISTICS"), Str("Statistics")) {
        AddColumn(aSchema, schema);
        AddColumn(aTable, table);
        AddColumn(aIndex, index);
        AddColumn(aColumn, column);
    }

    ASVStr schema{kNameBytes};
    ASVStr table{kNameBytes};
    ASVStr index{kNameBytes};
    ASVStr column{kNameBytes};

    ASAttribute aSchema{Str("TABLE_SCHEMA"), Str("Schema"), 0, 0};
    ASAttribute aTable{Str("TABLE_NAME"), Str("Table"), 0, 0};
    ASAttribute aIndex{Str("INDEX_NAME"), Str("Index"), 0, 0};
    ASAttribute aColumn{Str("COLUMN_NAME"), Str("Column"), 0, 0};
};

}  // namespace

TableDescription SchemaReader::Read(const std::string& database, const std::string& table) {
    // The names go into the statements as escaped literals of the builder's predicates.
    std::vector<std::string> keyColumns;
    {
        IndexColumnRow row;
        ASCursor cursor(&session_);
        // The filter only narrows the rows on the server; the loop still checks each row itself.
        ASComparison where = row.aSchema == database.c_str();
        where && (row.aTable == table.c_str());
        where && (row.aIndex == "PRIMARY");
        cursor.Where(where);
        while (cursor.Fetch(row)) {
            // A row is kept only when the schema, the table and the index match byte for byte, so
            // rows whose names differ only in case are dropped.
            if (Text(row.schema) == database && Text(row.table) == table && Text(row.index) == "PRIMARY")
                keyColumns.push_back(Text(row.column));
        }
    }

    std::vector<std::pair<long long, ColumnDescription>> columns;
    {
        ColumnsRow row;
        ASCursor cursor(&session_);
        ASComparison where = row.aSchema == database.c_str();
        where && (row.aTable == table.c_str());
        cursor.Where(where);
        while (cursor.Fetch(row)) {
            // This is the same byte-for-byte check: a table whose name differs only in case from
            // the requested one contributes no columns.
            if (Text(row.schema) != database || Text(row.table) != table) continue;
            ColumnDescription c;
            c.name = Text(row.name);
            c.dataType = Text(row.dataType);
            c.columnType = Text(row.columnType);
            c.charset = Text(row.charset);
            c.maxLength = Number(row.maxLength);
            c.octetLength = Number(row.octetLength);
            c.numericPrecision = Number(row.precision);
            c.numericScale = Number(row.scale);
            c.datetimePrecision = Number(row.datetimePrecision);
            // This is a linear search of the key names; when the table has no PRIMARY index, no
            // column is marked.
            c.primaryKey = std::find(keyColumns.begin(), keyColumns.end(), c.name) != keyColumns.end();
            // This is a substring test on EXTRA, so auto_increment is found wherever it appears
            // among the other words there.
            c.autoIncrement = Text(row.extra).find("auto_increment") != std::string::npos;
            // The position travels with the column for the sort below; a NULL position becomes -1
            // and sorts before every real position.
            columns.emplace_back(Number(row.position), std::move(c));
        }
    }
    // This also fires when the only matching rows were dropped by the byte-for-byte checks.
    if (columns.empty())
        throw TableNotFound("the database `" + database + "` has no table `" + table +
                            "` (or it cannot be read)");

    // stable_sort keeps the fetch order among equal positions, for example two columns whose
    // positions were both NULL and read as -1.
    std::stable_sort(columns.begin(), columns.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    TableDescription description;
    description.name = table;
    // Only the descriptions are kept; the positions served only for the ordering.
    for (auto& entry : columns) description.columns.push_back(std::move(entry.second));
    return description;
}

}  // namespace sqlrelgen
