/*
 * Checks that constructing an ExampleRecord registers one attribute per value field, in
 * declaration order, with each attribute bound back to the record and to its own value and quoted
 * under the record's alias. Copy construction and assignment carry the values over while each
 * attribute stays bound to the new object's own fields. An ASDomain copied from a record gets
 * values that still compare equal to the record's.
 */
#include <climits>
#include <ostream>

#include <gtest/gtest.h>

#include "basert/Guid.h"
#include "sqlrel/schema/ASDomain.h"
#include "support/ExampleRecord.h"

// Lets failure messages show the text of a Str.
static void PrintTo(const Str& s, std::ostream* os) {
    // A null Str prints as a marker, so it cannot be confused with an empty quoted string.
    if (s.IsNull())
        *os << "(null Str)";
    else
        *os << '"' << s.str() << '"';
}

namespace {

TEST(ExampleRecord, AddColumnRegistersBindsAndAppendsInOrder) {
    ExampleRecord r(Str("shop.items"));
    EXPECT_EQ(r.Name(), "shop.items");
    EXPECT_EQ(r.Label(), "Example");

    struct Column {
        ASAttribute* attribute;
        ASData* value;
        const char* name;
    };
    const Column columns[] = {
        {&r.aId, &r.id, "id"},
        {&r.aCode, &r.code, "code"},
        {&r.aName, &r.name, "name"},
        {&r.aPrice, &r.price, "price"},
        {&r.aAmount, &r.amount, "amount"},
        {&r.aCreated, &r.created, "created"},
        {&r.aCounter, &r.counter, "counter"},
        {&r.aRef, &r.ref, "ref"},
        {&r.aPayload, &r.payload, "payload"},
    };
    // ASSERT stops the test here on a count mismatch, so the loop below never walks the iterator
    // past the end.
    ASSERT_EQ(r.size(), sizeof columns / sizeof columns[0]);
    auto it = r.begin();
    for (const Column& c : columns) {
        EXPECT_EQ(*it, c.attribute) << c.name;
        EXPECT_EQ(c.attribute->Domain(), &r) << c.name;
        EXPECT_EQ(c.attribute->Data(), c.value) << c.name;
        EXPECT_EQ(c.value->GetName(), c.name);
        // The column reference is the alias followed by the backquoted column name, for example
        // the alias plus .`price`.
        EXPECT_EQ(c.attribute->Query(), r.Alias() + ".`" + c.name + "`");
        ++it;
    }
    EXPECT_EQ(r.aId.IsAutoIncKey(), 1);
    EXPECT_EQ(r.Query(Str("`"), Str("`")), "`shop`.`items` " + r.Alias());
}

TEST(ExampleRecord, RecordCopyAssignsValuesAndKeepsItsOwnBinding) {
    ExampleRecord a;
    a.id = Int(3);
    a.code = "X1";
    a.name = "widget";
    a.price = Double(9.5);
    a.created = 86400;
    a.ref = Guid("0123abcd-4567-89ab-cdef-0123456789ab");

    ExampleRecord b(a);
    EXPECT_EQ(b.Label(), "Example");
    EXPECT_EQ(b.aId.Domain(), &b);
    EXPECT_EQ(b.aId.Data(), &b.id);
    EXPECT_EQ(static_cast<int>(b.id), 3);
    EXPECT_EQ(b.code, "X1");
    EXPECT_EQ(b.name, "widget");
    // 86400 seconds is one day past the epoch, so the value prints as midnight on the second day.
    EXPECT_EQ(b.created.getstr(), "1970-01-02 00:00:00");
    EXPECT_TRUE(b.ref == a.ref);
    EXPECT_TRUE(b == a);

    ExampleRecord c;
    c.id = Int(4);
    EXPECT_TRUE(a < c);
    c = a;
    EXPECT_TRUE(c == a);
    // Assignment copies only values: c's attribute must still point at c's field, not at a's.
    EXPECT_EQ(c.aName.Data(), &c.name);
}

TEST(ExampleRecord, DomainCopyOfARecordOwnsPlainValues) {
    ExampleRecord r;
    r.id = Int(8);
    r.created = 60;
    ASDomain copy(r);
    EXPECT_EQ(copy.Label(), "COPY");
    EXPECT_EQ(copy.Name(), "example_record");
    ASSERT_EQ(copy.size(), r.size());
    EXPECT_EQ(copy.front()->CheckKey(0xff), 1);
    auto created = copy.begin();
    // Advancing five steps from the first column reaches the sixth, created.
    std::advance(created, 5);
    EXPECT_EQ((*created)->Name(), "created");
    EXPECT_EQ((*created)->Data()->GetDBType(), 3);
    EXPECT_EQ((*created)->Data()->getstr(), "60");
    EXPECT_TRUE(copy == r);
}

}  // namespace
