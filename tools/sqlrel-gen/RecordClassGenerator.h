#ifndef SQLREL_TOOLS_SQLREL_GEN_RECORDCLASSGENERATOR_H
#define SQLREL_TOOLS_SQLREL_GEN_RECORDCLASSGENERATOR_H

#include <stdexcept>
#include <string>
#include <vector>

// The record-class generator without a server: from a table's description (as the schema
// reader takes it from information_schema) it chooses a field value per column and prints a
// C++ record class deriving from ASDomain or a cache class.
namespace sqlrelgen {

// One column as the server describes it. Numbers the server leaves NULL are -1.
struct ColumnDescription {
    std::string name;
    std::string dataType;              // DATA_TYPE: "int", "varchar", "longtext", ...
    std::string columnType;            // COLUMN_TYPE: "int(10) unsigned", "varchar(40)", ...
    std::string charset;               // CHARACTER_SET_NAME of a text column
    long long maxLength = -1;          // CHARACTER_MAXIMUM_LENGTH: in characters (TEXT: bytes)
    long long octetLength = -1;        // CHARACTER_OCTET_LENGTH: maximum length in bytes
    long long numericPrecision = -1;   // NUMERIC_PRECISION
    long long numericScale = -1;       // NUMERIC_SCALE
    long long datetimePrecision = -1;  // DATETIME_PRECISION: digits of fractional seconds
    bool primaryKey = false;           // part of the PRIMARY KEY
    bool autoIncrement = false;        // EXTRA holds auto_increment
};

// A table's columns in table order.
struct TableDescription {
    std::string name;
    std::vector<ColumnDescription> columns;
};

// The class the generated record class derives from.
enum class BaseClass { Domain, SimpleCache, InsertableCache, UpdatableCache, Cache };

// "ASDomain", "ASSimpleCache", ...
const char* BaseClassName(BaseClass base);
// The base class of a name as BaseClassName writes it; false for any other text.
bool ParseBaseClass(const std::string& text, BaseClass& base);

struct GeneratorOptions {
    // The class name; empty: the table name in CamelCase.
    std::string className;
    BaseClass base = BaseClass::Domain;
    // Capacity of a text column whose maximum length is larger (MEDIUMTEXT, LONGTEXT, JSON).
    unsigned int textCapacity = 65535;
    // Points a POLYGON or GEOMETRY column holds.
    unsigned int geometryPoints = 256;
    // Refuse the columns that have no field value of their own instead of mapping them to
    // text or bytes.
    bool strict = false;
    // DATETIME and TIMESTAMP as text, for dates outside the range an ASTime holds.
    bool timeAsText = false;
};

// Largest option values: a capacity must fit the field values' counts (a geometry's is
// 16-bit, 5 header bytes and 16 bytes per point).
constexpr unsigned int kMaxTextCapacity = 2147483647u;
constexpr unsigned int kMaxGeometryPoints = (65535u - 5u) / 16u;

// A column's field value: its class, the braces that give its capacity ("" for none), the
// header that declares it and a note for the member's comment ("" for none).
struct FieldType {
    std::string cppClass;
    std::string initializer;
    std::string header;
    std::string note;
};

// Everything that stops a class from being generated, one problem per entry; what() gives
// them one per line.
class GeneratorError : public std::runtime_error {
  public:
    explicit GeneratorError(std::vector<std::string> problems);
    const std::vector<std::string>& Problems() const { return problems_; }

  private:
    std::vector<std::string> problems_;
};

class RecordClassGenerator {
  public:
    explicit RecordClassGenerator(GeneratorOptions options = GeneratorOptions());

    // The field value for a column; throws GeneratorError naming the column and its type
    // when no field value can hold the column's values.
    FieldType MapColumn(const ColumnDescription& column) const;

    // The values of an ENUM or SET column type ("enum('a','it''s')"); throws GeneratorError
    // when the text is not such a list.
    static std::vector<std::string> ListValues(const ColumnDescription& column);

    // The words of a name: the runs of ASCII letters and digits between other characters.
    static std::vector<std::string> Words(const std::string& name);
    // The field value member of a column: its words joined by "_", with a trailing "_" when
    // that is a C++ keyword or a name the class needs; throws GeneratorError when the column
    // name cannot make an identifier.
    static std::string FieldName(const std::string& column);
    // "a" followed by the label.
    static std::string AttributeName(const std::string& column);
    // The words with their first letters in upper case: unit_price gives UnitPrice.
    static std::string Label(const std::string& column);
    // The default class name of a table (its label); throws GeneratorError when the table
    // name cannot make an identifier.
    static std::string DefaultClassName(const std::string& table);
    // Whether text is an identifier a generated class may use: ASCII letters, digits and
    // "_", not starting with a digit, neither a keyword nor a reserved form.
    static bool IsIdentifier(const std::string& text);
    // A C++ string literal holding text.
    static std::string StringLiteral(const std::string& text);

    // The header holding the record class of the table; throws GeneratorError listing every
    // column and name that stops it.
    std::string Generate(const TableDescription& table) const;

  private:
    GeneratorOptions options_;
};

}  // namespace sqlrelgen

#endif
