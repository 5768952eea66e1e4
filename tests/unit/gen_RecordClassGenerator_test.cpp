// sqlrel-gen without a server: the field value each column type gets, the names derived from
// column and table names, the problems that stop a class, and the printed class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/sqlrel-gen/RecordClassGenerator.h"

using sqlrelgen::BaseClass;
using sqlrelgen::ColumnDescription;
using sqlrelgen::FieldType;
using sqlrelgen::GeneratorError;
using sqlrelgen::GeneratorOptions;
using sqlrelgen::RecordClassGenerator;
using sqlrelgen::TableDescription;

namespace {

// Sets only the name and the two type texts and leaves every other field at ColumnDescription's
// defaults, so each case opts into precision, lengths or key flags explicitly.
ColumnDescription Column(const std::string& name, const std::string& dataType,
                         const std::string& columnType) {
    ColumnDescription c;
    c.name = name;
    c.dataType = dataType;
    c.columnType = columnType;
    return c;
}

// A text column named t. Its charset, character count and byte (octet) length are what the
// generator sizes an ASStr or ASVStr from.
ColumnDescription Text(const std::string& dataType, const std::string& columnType, const std::string& charset,
                       long long maxLength, long long octetLength) {
    ColumnDescription c = Column("t", dataType, columnType);
    c.charset = charset;
    c.maxLength = maxLength;
    c.octetLength = octetLength;
    return c;
}

// The problems a generation throws; empty when it does not throw.
std::vector<std::string> Problems(const TableDescription& table,
                                  GeneratorOptions options = GeneratorOptions()) {
    try {
        // The generated text is discarded, and exceptions other than GeneratorError are not caught
        // here, so they fail the calling test.
        RecordClassGenerator(options).Generate(table);
    } catch (const GeneratorError& e) {
        return e.Problems();
    }
    return {};
}

// One expected mapping: the field class, the brace initializer that follows the member name (empty
// for none), the header to include, and the column's note (empty for none).
struct MappingCase {
    ColumnDescription column;
    std::string cppClass;
    std::string initializer;
    std::string header;
    std::string note;
};

}  // namespace

TEST(GenTypeMap, MapsEveryColumnTypeToItsFieldValue) {
    // A DECIMAL of precision 15 and a DATETIME of precision 0 are the widest that still map to
    // ASDCurrency and ASTime. The refusal test uses 16 and 3.
    ColumnDescription decimal15 = Column("d", "decimal", "decimal(15,2)");
    decimal15.numericPrecision = 15;
    ColumnDescription datetime0 = Column("d", "datetime", "datetime");
    datetime0.datetimePrecision = 0;
    // Integers up to signed int become ASInt, and unsigned int and bigint become ASInt64, with
    // only unsigned bigint carrying a note. tinyint(1) is not treated as a boolean. Text size
    // comes from the byte length: char(8) in utf8mb4 is 8 × 4 = 32. Longer text is capped at 65535
    // with a note, and blobs start at 0. Geometry uses 5 + 16 × points, so a point is 21 and a
    // polygon of 256 points is 4101.
    const std::vector<MappingCase> cases = {
        {Column("c", "tinyint", "tinyint(4)"), "ASInt", "", "sqlrel/types/ASInt.h", ""},
        {Column("c", "tinyint", "tinyint(1)"), "ASInt", "", "sqlrel/types/ASInt.h", ""},
        {Column("c", "smallint", "smallint(5) unsigned"), "ASInt", "", "sqlrel/types/ASInt.h", ""},
        {Column("c", "mediumint", "mediumint(8) unsigned"), "ASInt", "", "sqlrel/types/ASInt.h", ""},
        {Column("c", "int", "int(11)"), "ASInt", "", "sqlrel/types/ASInt.h", ""},
        {Column("c", "int", "int(10) unsigned"), "ASInt64", "", "sqlrel/types/ASInt64.h", ""},
        {Column("c", "bigint", "bigint(20)"), "ASInt64", "", "sqlrel/types/ASInt64.h", ""},
        {Column("c", "bigint", "bigint(20) unsigned"), "ASInt64", "", "sqlrel/types/ASInt64.h",
         "values above 9223372036854775807 do not fit"},
        {Column("c", "year", "year(4)"), "ASInt", "", "sqlrel/types/ASInt.h", ""},
        {Column("c", "float", "float"), "ASDouble", "", "sqlrel/types/ASDouble.h", ""},
        {Column("c", "double", "double"), "ASDouble", "", "sqlrel/types/ASDouble.h", ""},
        {decimal15, "ASDCurrency", "", "sqlrel/types/ASDouble.h", ""},
        {datetime0, "ASTime", "{Int::null_value}", "sqlrel/types/ASTime.h", ""},
        {Column("c", "timestamp", "timestamp"), "ASTime", "{Int::null_value}", "sqlrel/types/ASTime.h", ""},
        {Text("char", "char(8)", "utf8mb4", 8, 32), "ASStr", "{32}", "sqlrel/types/ASStr.h", ""},
        {Text("char", "char(5)", "ascii", 5, 5), "ASStr", "{5}", "sqlrel/types/ASStr.h", ""},
        {Text("varchar", "varchar(40)", "utf8mb4", 40, 160), "ASVStr", "{160}", "sqlrel/types/ASVStr.h", ""},
        {Text("varchar", "varchar(10)", "utf8mb3", 10, 30), "ASVStr", "{30}", "sqlrel/types/ASVStr.h", ""},
        // Converted to utf8mb4 on the way, a latin1 character takes up to 4 bytes.
        {Text("varchar", "varchar(10)", "latin1", 10, 10), "ASVStr", "{40}", "sqlrel/types/ASVStr.h",
         "latin1"},
        {Text("tinytext", "tinytext", "utf8mb4", 255, 255), "ASVStr", "{255}", "sqlrel/types/ASVStr.h", ""},
        {Text("text", "text", "utf8mb4", 65535, 65535), "ASVStr", "{65535}", "sqlrel/types/ASVStr.h", ""},
        {Text("text", "text", "latin1", 65535, 65535), "ASVStr", "{65535}", "sqlrel/types/ASVStr.h",
         "latin1, longer values than 65535 bytes are refused"},
        {Text("mediumtext", "mediumtext", "utf8mb4", 16777215, 16777215), "ASVStr", "{65535}",
         "sqlrel/types/ASVStr.h", "longer values than 65535 bytes are refused"},
        {Text("longtext", "longtext", "utf8mb4", 4294967295LL, 4294967295LL), "ASVStr", "{65535}",
         "sqlrel/types/ASVStr.h", "longer values than 65535 bytes are refused"},
        {Text("json", "json", "utf8mb4", 4294967295LL, 4294967295LL), "ASVStr", "{65535}",
         "sqlrel/types/ASVStr.h", "longer values than 65535 bytes are refused"},
        {Column("c", "binary", "binary(16)"), "ASRealBlob", "{0}", "sqlrel/types/ASRealBlob.h", ""},
        {Column("c", "varbinary", "varbinary(16)"), "ASRealBlob", "{0}", "sqlrel/types/ASRealBlob.h", ""},
        {Column("c", "tinyblob", "tinyblob"), "ASRealBlob", "{0}", "sqlrel/types/ASRealBlob.h", ""},
        {Column("c", "blob", "blob"), "ASRealBlob", "{0}", "sqlrel/types/ASRealBlob.h", ""},
        {Column("c", "mediumblob", "mediumblob"), "ASRealBlob", "{0}", "sqlrel/types/ASRealBlob.h", ""},
        {Column("c", "longblob", "longblob"), "ASRealBlob", "{0}", "sqlrel/types/ASRealBlob.h", ""},
        {Column("c", "point", "point"), "ASGeometry", "{21}", "sqlrel/types/ASGeometry.h", ""},
        {Column("c", "polygon", "polygon"), "ASGeometry", "{4101}", "sqlrel/types/ASGeometry.h",
         "up to 256 points"},
        {Column("c", "geometry", "geometry"), "ASGeometry", "{4101}", "sqlrel/types/ASGeometry.h",
         "a point or a polygon of up to 256 points"},
        {Column("c", "uuid", "uuid"), "ASGuid", "", "sqlrel/types/ASGuid.h", ""},
    };
    // A default generator uses the default options, 65535 bytes of text and 256 geometry points.
    const RecordClassGenerator gen;
    for (const MappingCase& c : cases) {
        // gen is const, so MapColumn is a const member, and one generator serves every case.
        const FieldType t = gen.MapColumn(c.column);
        // The column type text is streamed so that a failing case names itself.
        EXPECT_EQ(t.cppClass, c.cppClass) << c.column.columnType;
        EXPECT_EQ(t.initializer, c.initializer) << c.column.columnType;
        EXPECT_EQ(t.header, c.header) << c.column.columnType;
        EXPECT_EQ(t.note, c.note) << c.column.columnType;
    }
}

TEST(GenTypeMap, OptionsSetTheTextAndGeometryCapacities) {
    GeneratorOptions options;
    options.textCapacity = 1000;
    options.geometryPoints = 4095;
    const RecordClassGenerator gen(options);
    // A TEXT column is capped at the configured 1000 bytes instead of 65535.
    EXPECT_EQ(gen.MapColumn(Text("text", "text", "utf8mb4", 65535, 65535)).initializer, "{1000}");
    // varchar(250) in utf8mb4 is 250 × 4 = 1000 bytes, exactly the capacity, so there is no note.
    // varchar(251) is 1004 bytes, four over, and gets a note with the configured number.
    EXPECT_EQ(gen.MapColumn(Text("varchar", "varchar(250)", "utf8mb4", 250, 1000)).initializer, "{1000}");
    EXPECT_EQ(gen.MapColumn(Text("varchar", "varchar(250)", "utf8mb4", 250, 1000)).note, "");
    EXPECT_EQ(gen.MapColumn(Text("varchar", "varchar(251)", "utf8mb4", 251, 1004)).note,
              "longer values than 1000 bytes are refused");
    // 4095 points are the most a 16-bit geometry capacity holds: 5 + 16 * 4095 = 65525.
    EXPECT_EQ(gen.MapColumn(Column("c", "polygon", "polygon")).initializer, "{65525}");
    // A point does not depend on the option: it stays 21, the formula with one point.
    EXPECT_EQ(gen.MapColumn(Column("c", "point", "point")).initializer, "{21}");
}

TEST(GenTypeMap, RefusesTypesNoFieldValueHolds) {
    ColumnDescription decimal16 = Column("c", "decimal", "decimal(16,2)");
    decimal16.numericPrecision = 16;
    ColumnDescription datetime3 = Column("c", "datetime", "datetime(3)");
    datetime3.datetimePrecision = 3;
    // noLength leaves maxLength and octetLength at ColumnDescription's defaults, and the case
    // below expects that varchar to be refused even without --strict.
    ColumnDescription noLength = Column("c", "varchar", "varchar(10)");
    // Refused always, and under --strict (the rest are read as text or bytes without it).
    struct Case {
        ColumnDescription column;
        std::string type;
        bool onlyStrict;
    };
    // The cases refused without --strict are a type with an empty column type text, a varchar
    // without lengths, and enum and set lists that do not parse: an unclosed quote and an unquoted
    // value.
    const std::vector<Case> cases = {
        {Column("c", "enum", "enum('a','b')"), "enum('a','b')", true},
        {Column("c", "set", "set('a','b')"), "set('a','b')", true},
        {Column("c", "date", "date"), "date", true},
        {Column("c", "time", "time"), "time", true},
        {Column("c", "bit", "bit(3)"), "bit(3)", true},
        {Column("c", "linestring", "linestring"), "linestring", true},
        {Column("c", "multipolygon", "multipolygon"), "multipolygon", true},
        {Column("c", "geometrycollection", "geometrycollection"), "geometrycollection", true},
        {Column("c", "inet6", "inet6"), "inet6", true},
        {Column("c", "year", "year(2)"), "year(2)", true},
        {decimal16, "decimal(16,2)", true},
        {datetime3, "datetime(3)", true},
        {Column("c", "vector", ""), "vector", false},
        {noLength, "varchar(10)", false},
        {Column("c", "enum", "enum('a"), "enum('a", false},
        {Column("c", "set", "set('a',b)"), "set('a',b)", false},
    };
    GeneratorOptions strict;
    strict.strict = true;
    // Every case runs under both settings. Without --strict, the strict-only cases must map
    // without throwing.
    for (bool isStrict : {false, true}) {
        const RecordClassGenerator gen(isStrict ? strict : GeneratorOptions());
        for (const auto& [column, type, onlyStrict] : cases) {
            if (onlyStrict && !isStrict) {
                // Only the absence of a throw is checked here. What those types map to is checked
                // in the next test.
                EXPECT_NO_THROW(gen.MapColumn(column)) << type;
                continue;
            }
            try {
                gen.MapColumn(column);
                // ADD_FAILURE records a failure without leaving the loop, so the remaining cases
                // still run.
                ADD_FAILURE() << type << " was mapped" << (isStrict ? " under --strict" : "");
            } catch (const GeneratorError& e) {
                // One column gives exactly one problem. ASSERT stops the test before an empty list
                // is indexed.
                ASSERT_EQ(e.Problems().size(), 1u);
                // rfind from position 0 checks only the prefix, and the reason after the colon is
                // not compared here.
                EXPECT_EQ(e.Problems()[0].rfind(
                              "column `c` has the type " + type + ", which sqlrel-gen cannot map: ", 0),
                          0u)
                    << e.Problems()[0];
            }
        }
    }
}

TEST(GenTypeMap, ReadsTypesWithoutFieldValueAsTextOfTheirLongestValue) {
    // precise sets the precision and scale that the decimal's text width is counted from.
    auto precise = [](const std::string& type, long long precision, long long scale) {
        ColumnDescription c = Column("c", "decimal", type);
        c.numericPrecision = precision;
        c.numericScale = scale;
        return c;
    };
    // fine puts the same fractional digit count into the type text and into datetimePrecision.
    auto fine = [](const std::string& dataType, long long digits) {
        ColumnDescription c = Column("c", dataType, dataType + "(" + std::to_string(digits) + ")");
        c.datetimePrecision = digits;
        return c;
    };
    struct Case {
        ColumnDescription column;
        std::string cppClass, initializer, note;
    };
    // The note shared by every enum and set case. For enums, the values are a (1), it's (4), b\c
    // (3) and café (5 bytes), so the width is 5. In enum('','x,y') the comma sits inside quotes,
    // so x,y is one 3-byte value. The ? counts as 4 bytes and beats ab. A set adds every value
    // plus the commas: 1 + 2 + 2 + 2 commas = 7, and ?x (5) + comma + y = 7.
    const std::string list = "text: no field value class keeps to the column's list of values";
    // TIME takes 10 bytes, so time(6) adds a point and 6 digits for 17. DATETIME text is 19, so
    // datetime(6) is 26 and timestamp(1) is 21. decimal(65,30) is 1 sign + 35 whole digits + 1
    // point + 30 = 67. decimal(20,20) unsigned still counts a sign: 1 + 1 (the 0) + 1 + 20 = 23.
    // decimal(16,0) has no point: 1 + 16 = 17. inet4 needs 15 and inet6 39. bit and multipoint
    // fall back to bytes, while year(4) and whole-second datetime keep their usual classes with no
    // note.
    const std::vector<Case> cases = {
        {Column("c", "date", "date"), "ASVStr", "{10}",  // 9999-12-31
         "text: an ASTime would read a DATE as its midnight UTC and write it back with a time of day"},
        {Column("c", "time", "time"), "ASVStr", "{10}",  // -838:59:59
         "text: no field value class holds a time of day or a duration"},
        {fine("time", 6), "ASVStr", "{17}", "text: no field value class holds a time of day or a duration"},
        {fine("datetime", 6), "ASVStr", "{26}",
         "text: ASTime holds whole seconds and would drop the fractional seconds"},
        {fine("timestamp", 1), "ASVStr", "{21}",
         "text: ASTime holds whole seconds and would drop the fractional seconds"},
        // A sign, the whole digits (at least a 0), the point and the fraction.
        {precise("decimal(65,30)", 65, 30), "ASVStr", "{67}",
         "text: ASDCurrency is a double, which holds at most 15 decimal digits exactly"},
        {precise("decimal(20,20) unsigned", 20, 20), "ASVStr", "{23}",
         "text: ASDCurrency is a double, which holds at most 15 decimal digits exactly"},
        {precise("decimal(16,0)", 16, 0), "ASVStr", "{17}",
         "text: ASDCurrency is a double, which holds at most 15 decimal digits exactly"},
        // The longest value in bytes: a quote doubled and a backslash escaped count once.
        {Column("c", "enum", "enum('a','it''s','b\\\\c','caf\xC3\xA9')"), "ASVStr", "{5}", list},
        {Column("c", "enum", "enum('','x,y')"), "ASVStr", "{3}", list},
        // information_schema shows a four-byte character as "?".
        {Column("c", "enum", "enum('ab','?')"), "ASVStr", "{4}", list},
        // Every value and the commas between them.
        {Column("c", "set", "set('a','bb','\xC3\xA9')"), "ASVStr", "{7}", list},
        {Column("c", "set", "set('it''s')"), "ASVStr", "{4}", list},
        {Column("c", "set", "set('?x','y')"), "ASVStr", "{7}", list},
        {Column("c", "year", "year(2)"), "ASVStr", "{2}",
         "text: a two-digit year is not the number it shows"},
        {Column("c", "inet4", "inet4"), "ASVStr", "{15}", "text: no field value class holds an IP address"},
        {Column("c", "inet6", "inet6"), "ASVStr", "{39}", "text: no field value class holds an IP address"},
        {Column("c", "bit", "bit(64)"), "ASRealBlob", "{0}",
         "bytes, most significant first: BIT values arrive as raw bits, which no number field value reads"},
        {Column("c", "multipoint", "multipoint"), "ASRealBlob", "{0}",
         "bytes in the server's form (SRID, well-known binary): the library reads and writes only POINT and "
         "POLYGON geometries"},
        {Column("c", "year", "year(4)"), "ASInt", "", ""},
        {Column("c", "datetime", "datetime"), "ASTime", "{Int::null_value}", ""},
    };
    const RecordClassGenerator gen;
    for (const Case& c : cases) {
        const FieldType t = gen.MapColumn(c.column);
        // Joining class and initializer shows both in one message when either is wrong.
        EXPECT_EQ(t.cppClass + t.initializer, c.cppClass + c.initializer) << c.column.columnType;
        EXPECT_EQ(t.note, c.note) << c.column.columnType;
    }

    // --time-as-text: DATETIME and TIMESTAMP of whole seconds too.
    GeneratorOptions asText;
    // --time-as-text moves whole-second DATETIME and TIMESTAMP, which otherwise map to ASTime, to
    // 19-byte text, the full length of such a value.
    asText.timeAsText = true;
    for (const char* type : {"datetime", "timestamp"}) {
        ColumnDescription c = Column("c", type, type);
        c.datetimePrecision = 0;
        // A temporary generator is made per type, and it lives just long enough for MapColumn.
        const FieldType t = RecordClassGenerator(asText).MapColumn(c);
        EXPECT_EQ(t.cppClass + t.initializer, "ASVStr{19}") << type;
        EXPECT_EQ(t.note, "text (--time-as-text): ASTime holds only 1901-12-13 to 2038-01-19") << type;
    }
}

TEST(GenNames, DerivesMemberNamesAndLabelsFromColumnNames) {
    struct Case {
        std::string column, field, attribute, label;
    };
    // A character outside ASCII letters and digits becomes _, runs of _ collapse, and _ at either
    // end is dropped, so price$ becomes price. The label capitalises each part and drops the
    // separators. The attribute is a followed by the label, so ERANGE gives aERANGE and m_PI gives
    // aMPI. An all-capital name such as ID keeps its case in the label, but its field ends in _.
    const std::vector<Case> cases = {
        {"id", "id", "aId", "Id"},
        {"unit_price", "unit_price", "aUnitPrice", "UnitPrice"},
        {"Unit Price", "Unit_Price", "aUnitPrice", "UnitPrice"},
        {"order-date", "order_date", "aOrderDate", "OrderDate"},
        {"_hidden__x_", "hidden_x", "aHiddenX", "HiddenX"},
        {"line_2", "line_2", "aLine2", "Line2"},
        {"ID", "ID_", "aID", "ID"},
        {"price$", "price", "aPrice", "Price"},
        // Keywords, members of the base classes, types and constructor parameters get a "_".
        {"class", "class_", "aClass", "Class"},
        {"delete", "delete_", "aDelete", "Delete"},
        {"end", "end_", "aEnd", "End"},
        {"size", "size_", "aSize", "Size"},
        {"Name", "Name_", "aName", "Name"},
        {"Get", "Get_", "aGet", "Get"},
        {"Int", "Int_", "aInt", "Int"},
        {"table", "table_", "aTable", "Table"},
        // A name a macro of the C library could hold: no lower-case letter before its first
        // "_", or one of the lower-case macro names.
        {"ERANGE", "ERANGE_", "aERANGE", "ERANGE"},
        {"M_PI", "M_PI_", "aMPI", "MPI"},
        {"M_PIl", "M_PIl_", "aMPIl", "MPIl"},
        {"CHAR BIT", "CHAR_BIT_", "aCHARBIT", "CHARBIT"},
        {"X2", "X2_", "aX2", "X2"},
        {"errno", "errno_", "aErrno", "Errno"},
        {"stderr", "stderr_", "aStderr", "Stderr"},
        {"math_errhandling", "math_errhandling_", "aMathErrhandling", "MathErrhandling"},
        // GNU mode defines i386 (on 32-bit x86), linux and unix as macros.
        {"i386", "i386_", "aI386", "I386"},
        {"linux", "linux_", "aLinux", "Linux"},
        {"name", "name", "aName", "Name"},
        {"Nan", "Nan", "aNan", "Nan"},
        {"m_PI", "m_PI", "aMPI", "MPI"},
        {"errno2", "errno2", "aErrno2", "Errno2"},
    };
    // FieldName, AttributeName and Label are static and need no generator, and all three are
    // checked on each column.
    for (const Case& c : cases) {
        EXPECT_EQ(RecordClassGenerator::FieldName(c.column), c.field) << c.column;
        EXPECT_EQ(RecordClassGenerator::AttributeName(c.column), c.attribute) << c.column;
        EXPECT_EQ(RecordClassGenerator::Label(c.column), c.label) << c.column;
    }
}

TEST(GenNames, ColumnNamesThatMakeNoIdentifierAreRefused) {
    // A name is refused only when nothing usable can come of it: a leading digit, nothing but
    // underscores or no characters at all, or any byte outside ASCII, even among letters.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2nd", "column `2nd` cannot make a C++ identifier: it starts with a digit"},
        {"__", "column `__` cannot make a C++ identifier: it holds no ASCII letter or digit"},
        {"", "column `` cannot make a C++ identifier: it holds no ASCII letter or digit"},
        {"pr\xC3\xAD"
         "ce",
         "column `pr\xC3\xAD"
         "ce` cannot make a C++ identifier: it holds characters other than ASCII"},
    };
    for (const auto& [column, message] : cases) {
        try {
            RecordClassGenerator::FieldName(column);
            ADD_FAILURE() << column << " made a name";
        } catch (const GeneratorError& e) {
            // A single-name refusal carries its one message in what().
            EXPECT_STREQ(e.what(), message.c_str());
        }
    }
}

TEST(GenNames, ClassNamesAndIdentifiers) {
    // Each _ or - separated part is capitalised and the separators dropped, so order-lines gives
    // OrderLines. The macro rule for members applies too, so NAN gives NAN_.
    EXPECT_EQ(RecordClassGenerator::DefaultClassName("all_types"), "AllTypes");
    EXPECT_EQ(RecordClassGenerator::DefaultClassName("inventory_item"), "InventoryItem");
    EXPECT_EQ(RecordClassGenerator::DefaultClassName("order-lines"), "OrderLines");
    EXPECT_EQ(RecordClassGenerator::DefaultClassName("Item"), "Item");
    EXPECT_EQ(RecordClassGenerator::DefaultClassName("NAN"), "NAN_");  // a macro could hold it
    EXPECT_EQ(RecordClassGenerator::DefaultClassName("e_range"), "ERange");
    // A table name starting with a digit yields no class name and throws.
    EXPECT_THROW(RecordClassGenerator::DefaultClassName("9lives"), GeneratorError);

    for (const char* good : {"Item", "item2", "My_Item", "x"})
        EXPECT_TRUE(RecordClassGenerator::IsIdentifier(good));
    // Refused here are the empty name, a leading digit, a leading underscore before a capital, a
    // double underscore, a keyword, and characters other than ASCII letters, digits and _.
    for (const char* bad : {"", "2x", "_Item", "a__b", "class", "a-b", "a b", "caf\xC3\xA9"})
        EXPECT_FALSE(RecordClassGenerator::IsIdentifier(bad)) << bad;

    EXPECT_EQ(RecordClassGenerator::StringLiteral("plain"), "\"plain\"");
    // Quotes and backslashes are escaped with a backslash.
    EXPECT_EQ(RecordClassGenerator::StringLiteral("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // Three octal digits end the escape whatever follows.
    EXPECT_EQ(RecordClassGenerator::StringLiteral("x\n1\t"), "\"x\\0121\\011\"");
    // Bytes of a UTF-8 character are copied as they are, not escaped.
    EXPECT_EQ(RecordClassGenerator::StringLiteral("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
}

TEST(GenClass, PrintsTheRecordClassOfATable) {
    TableDescription table;
    table.name = "item";
    ColumnDescription id = Column("id", "int", "int(11)");
    id.primaryKey = true;
    id.autoIncrement = true;
    ColumnDescription code = Text("char", "char(8)", "utf8mb4", 8, 32);
    code.name = "code";
    code.primaryKey = true;
    ColumnDescription price = Column("unit price", "decimal", "decimal(10,2)");
    price.numericPrecision = 10;
    ColumnDescription seq = Column("seq", "bigint", "bigint(20)");
    seq.autoIncrement = true;
    // One table covers a composite key, an auto-increment key, an auto-increment non-key, a column
    // name with a space and a keyword column, so a single printed class shows each case.
    table.columns = {id, code, price, Column("end", "datetime", "datetime"), seq};

    // The expected text shows includes in path order, one per field class plus Str, ASAttribute
    // and ASDomain. Members follow column order, padded so the type comments line up. Attribute
    // flags combine Key and AutoIncrement, with 0 when neither applies, and the original column
    // names stay inside the Str literals.
    const std::string expected =
        "// Generated by sqlrel-gen from the table item; regenerate it rather than edit it.\n"
        "#ifndef SQLREL_GEN_ITEM_H\n"
        "#define SQLREL_GEN_ITEM_H\n"
        "\n"
        "#include \"basert/Str.h\"\n"
        "#include \"sqlrel/schema/ASAttribute.h\"\n"
        "#include \"sqlrel/schema/ASDomain.h\"\n"
        "#include \"sqlrel/types/ASDouble.h\"\n"
        "#include \"sqlrel/types/ASInt.h\"\n"
        "#include \"sqlrel/types/ASInt64.h\"\n"
        "#include \"sqlrel/types/ASStr.h\"\n"
        "#include \"sqlrel/types/ASTime.h\"\n"
        "\n"
        "// One record of the table item.\n"
        "class Item : public ASDomain {\n"
        "  public:\n"
        "    explicit Item(const Str& table = Str(\"item\")) : ASDomain(table, Str(\"Item\")) {\n"
        "        AddColumn(aId, id);\n"
        "        AddColumn(aCode, code);\n"
        "        AddColumn(aUnitPrice, unit_price);\n"
        "        AddColumn(aEnd, end_);\n"
        "        AddColumn(aSeq, seq);\n"
        "    }\n"
        "\n"
        "    // A copy is a record of the same table holding the same values.\n"
        "    Item(const Item& other) : Item(other.Name()) { ASDomain::operator=(other); }\n"
        "    Item& operator=(const Item& other) {\n"
        "        ASDomain::operator=(other);\n"
        "        return *this;\n"
        "    }\n"
        "\n"
        "    ASInt id;                      // int(11)\n"
        "    ASStr code{32};                // char(8)\n"
        "    ASDCurrency unit_price;        // decimal(10,2)\n"
        "    ASTime end_{Int::null_value};  // datetime\n"
        "    ASInt64 seq;                   // bigint(20)\n"
        "\n"
        "    ASAttribute aId{Str(\"id\"), Str(\"Id\"), 0, ASAttribute::Key | ASAttribute::AutoIncrement};\n"
        "    ASAttribute aCode{Str(\"code\"), Str(\"Code\"), 0, ASAttribute::Key};\n"
        "    ASAttribute aUnitPrice{Str(\"unit price\"), Str(\"UnitPrice\"), 0, 0};\n"
        "    ASAttribute aEnd{Str(\"end\"), Str(\"End\"), 0, 0};\n"
        "    ASAttribute aSeq{Str(\"seq\"), Str(\"Seq\"), 0, ASAttribute::AutoIncrement};\n"
        "};\n"
        "\n"
        "#endif\n";
    // The whole text is compared, so any change to spacing, order or wording in the printed class
    // fails here.
    EXPECT_EQ(RecordClassGenerator().Generate(table), expected);
}

TEST(GenClass, CacheBasesConstructTheirVirtualBases) {
    TableDescription table;
    table.name = "stock_level";
    table.columns = {Column("id", "int", "int(11)")};
    // Every cache base takes a session and an archive mode. The constructor also names ASDomain
    // and, above ASSimpleCache, ASSimpleCache itself, since virtual bases are initialised by the
    // most derived class.
    const std::vector<std::pair<BaseClass, std::string>> cases = {
        {BaseClass::SimpleCache,
         "class StockLevel : public ASSimpleCache {\n"
         "  public:\n"
         "    StockLevel(ASSession* session, int archiveMode = 0, const Str& table = Str(\"stock_level\"))\n"
         "        : ASDomain(table, Str(\"StockLevel\")), ASSimpleCache(session, archiveMode) {\n"},
        {BaseClass::InsertableCache,
         "class StockLevel : public ASInsertableCache {\n"
         "  public:\n"
         "    StockLevel(ASSession* session, int archiveMode = 0, const Str& table = Str(\"stock_level\"))\n"
         "        : ASDomain(table, Str(\"StockLevel\")),\n"
         "          ASSimpleCache(session, archiveMode),\n"
         "          ASInsertableCache(session, archiveMode) {\n"},
        {BaseClass::UpdatableCache,
         "class StockLevel : public ASUpdatableCache {\n"
         "  public:\n"
         "    StockLevel(ASSession* session, int archiveMode = 0, const Str& table = Str(\"stock_level\"))\n"
         "        : ASDomain(table, Str(\"StockLevel\")),\n"
         "          ASSimpleCache(session, archiveMode),\n"
         "          ASUpdatableCache(session, archiveMode) {\n"},
        {BaseClass::Cache,
         "class StockLevel : public ASCache {\n"
         "  public:\n"
         "    StockLevel(ASSession* session, int archiveMode = 0, const Str& table = Str(\"stock_level\"))\n"
         "        : ASDomain(table, Str(\"StockLevel\")),\n"
         "          ASSimpleCache(session, archiveMode),\n"
         "          ASCache(session, archiveMode) {\n"},
    };
    for (const auto& [base, constructor] : cases) {
        GeneratorOptions options;
        options.base = base;
        const std::string text = RecordClassGenerator(options).Generate(table);
        // The include path is built from BaseClassName, so it follows that function's spelling of
        // each base.
        const std::string include =
            std::string("#include \"sqlrel/cache/") + sqlrelgen::BaseClassName(base) + ".h\"\n";
        EXPECT_NE(text.find(include), std::string::npos) << text;
        // With a cache base, the ASDomain header is not included on its own.
        EXPECT_EQ(text.find("sqlrel/schema/ASDomain.h"), std::string::npos) << text;
        EXPECT_NE(text.find(constructor), std::string::npos) << text;
        // A cache record cannot be copied: the class deletes both copy operations instead of the
        // copying members an ASDomain record gets.
        EXPECT_NE(text.find("    StockLevel(const StockLevel&) = delete;\n"
                            "    StockLevel& operator=(const StockLevel&) = delete;\n"),
                  std::string::npos)
            << text;
    }
}

TEST(GenClass, ReportsEveryProblemAtOnce) {
    TableDescription table;
    table.name = "item";
    // Each column sets off a different check: a strict-only type, two names that become the same,
    // a member named like the class, a backquote, a name that collides with another column's
    // attribute, and a second strict-only type.
    table.columns = {Column("id", "int", "int(11)"),           Column("status", "enum", "enum('a','b')"),
                     Column("unit price", "double", "double"), Column("unit_price", "double", "double"),
                     Column("Item", "int", "int(11)"),         Column("a`b", "int", "int(11)"),
                     Column("aId", "int", "int(11)"),          Column("born", "date", "date")};
    // Problems come in column order. One pair of columns can give two entries, one for the field
    // and one for the attribute, while aId collides only with the attribute of id.
    const std::vector<std::string> expected = {
        "column `status` has the type enum('a','b'), which sqlrel-gen cannot map: no field value class keeps "
        "to "
        "the column's list of values",
        "columns `unit price` and `unit_price` both make the member name unit_price",
        "columns `unit price` and `unit_price` both make the member name aUnitPrice",
        "column `Item` makes a member named as the class Item; give another name with --class",
        "column `a`b` holds a backquote in its name, which the library cannot quote",
        "columns `id` and `aId` both make the member name aId",
        "column `born` has the type date, which sqlrel-gen cannot map: an ASTime would read a DATE as its midnight "
        "UTC and write it back with a time of day",
    };
    GeneratorOptions strict;
    strict.strict = true;
    // Strict mode turns the enum and date columns into problems, and all of them arrive in one
    // GeneratorError instead of stopping at the first.
    EXPECT_EQ(Problems(table, strict), expected);
}

TEST(GenClass, RefusesTableAndClassNamesItCannotUse) {
    TableDescription table;
    table.columns = {Column("id", "int", "int(11)")};

    // A dot in the table name is refused on its own, before any class name is needed.
    table.name = "db.items";
    EXPECT_EQ(Problems(table),
              std::vector<std::string>{"the table name `db.items` holds a dot, which the library "
                                       "reads as a database prefix"});
    table.name = "2024_sales";
    EXPECT_EQ(
        Problems(table),
        std::vector<std::string>{"the table name `2024_sales` cannot make a C++ identifier: it starts with a "
                                 "digit; give the class name with --class"});
    GeneratorOptions named;
    named.className = "Sales2024";
    // A table name that gives no class name is accepted once --class supplies one.
    EXPECT_TRUE(Problems(table, named).empty());

    table.name = "str";  // Str is a type the class uses
    // The derived name Str has an identifier's form but is refused as a record class name.
    EXPECT_EQ(Problems(table),
              std::vector<std::string>{"the class name Str is not a C++ identifier a record class "
                                       "can take"});
    named.className = "EOF";
    // An explicit --class name under the macro rule is refused, whereas a derived one such as NAN_
    // gets an underscore.
    EXPECT_EQ(Problems(table, named),
              std::vector<std::string>{"the class name EOF is a name a C library macro could hold; give "
                                       "another with --class"});
    table.name = "empty";
    table.columns.clear();
    // A table with no columns is reported as a problem instead of printed as an empty class.
    EXPECT_EQ(Problems(table), std::vector<std::string>{"the table `empty` has no columns"});
}

TEST(GenClass, SaysWhichNamesEndInAnUnderscoreForMacros) {
    TableDescription table;
    // NAN, EOF and errno get _ as macro names. end gets one as a keyword, so the printed list
    // leaves it out.
    table.name = "NAN";
    table.columns = {Column("id", "int", "int(11)"), Column("EOF", "int", "int(11)"),
                     Column("errno", "int", "int(11)"), Column("end", "int", "int(11)")};
    const std::string text = RecordClassGenerator().Generate(table);
    EXPECT_NE(text.find("// One record of the table NAN.\n"
                        "// Names that a C library macro could hold (no lower-case letter before the first "
                        "\"_\", or errno, stdin,\n"
                        "// stdout, stderr, assert and the like) end in \"_\": NAN_, EOF_, errno_. The "
                        "columns keep their names.\n"
                        "class NAN_ : public ASDomain {\n"),
              std::string::npos)
        << text;
    // Only the field gains _: the attribute aEOF and its Str literal keep the column's name.
    EXPECT_NE(text.find("    ASInt EOF_;    // int(11)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    ASAttribute aEOF{Str(\"EOF\"), Str(\"EOF\"), 0, 0};\n"), std::string::npos)
        << text;

    // Without such a name there is no such comment.
    table.name = "item";
    // end still becomes end_, but as a keyword, not a macro name, so no macro comment is printed.
    table.columns = {Column("id", "int", "int(11)"), Column("end", "int", "int(11)")};
    EXPECT_EQ(RecordClassGenerator().Generate(table).find("C library macro"), std::string::npos);
}

TEST(GenClass, WritesNamesAsEscapedLiterals) {
    TableDescription table;
    // The table name holds a quote and ends in a backslash, and the column name holds quotes, so
    // escaping is checked in the literals and in the header comment.
    table.name = "odd\"table\\";
    table.columns = {Column("say \"hi\"", "int", "int(11)")};
    GeneratorOptions options;
    options.className = "Odd";
    const std::string text = RecordClassGenerator(options).Generate(table);
    // Inside the default-argument literal, the quote and the trailing backslash are both escaped.
    EXPECT_NE(text.find("explicit Odd(const Str& table = Str(\"odd\\\"table\\\\\"))"), std::string::npos)
        << text;
    EXPECT_NE(text.find("ASAttribute aSayHi{Str(\"say \\\"hi\\\"\"), Str(\"SayHi\"), 0, 0};"),
              std::string::npos)
        << text;
    // A comment never ends in a backslash, which would continue it onto the next line.
    EXPECT_NE(text.find("// Generated by sqlrel-gen from the table odd\"table; regenerate"),
              std::string::npos)
        << text;
}
