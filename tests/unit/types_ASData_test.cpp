/*
 * Checks, for each value class, the type and database codes it reports, whether it derives from
 * numeric, whether it starts null, and that it has the name "EMPTY" and tag 0 until bound. It then
 * checks binding to an ASAttribute and shows that Trim leaves values that are not text alone. Each
 * TypeCodes row carries a factory, so every case builds a fresh object and tests it through its
 * ASData base.
 */
#include <functional>
#include <memory>
#include <ostream>

#include <gtest/gtest.h>

#include "basert/basic_type.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/types/ASBlob.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASGeometry.h"
#include "sqlrel/types/ASGuid.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASRealBlob.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ASVStr.h"

namespace {

// One row per class: a factory returning the value as an ASData, the codes GetType and GetDBType
// must return, whether the object is a numeric, and whether it is null right after construction.
struct TypeCodes {
    const char* name;
    std::function<std::unique_ptr<ASData>()> make;
    int type;
    int dbType;
    bool numericValue;
    bool startsNull;
};

// gtest prints this when a case fails, so the row shows up by its name rather than as raw struct
// bytes.
void PrintTo(const TypeCodes& c, std::ostream* os) {
    *os << c.name;
}

class FieldValueTypeTest : public ::testing::TestWithParam<TypeCodes> {};

TEST_P(FieldValueTypeTest, ReportsItsCodesAndInitialState) {
    const TypeCodes& c = GetParam();
    std::unique_ptr<ASData> v = c.make();
    EXPECT_EQ(v->GetType(), c.type) << c.name;
    EXPECT_EQ(v->GetDBType(), c.dbType) << c.name;
    // The test goes by dynamic_cast, so any class derived from numeric passes; the rows expect it
    // for ASTime and ASDCurrency too.
    EXPECT_EQ(dynamic_cast<numeric*>(v.get()) != nullptr, c.numericValue) << c.name;
    EXPECT_EQ(v->IsNull(), c.startsNull) << c.name;
    EXPECT_EQ(v->IsNotNull(), !c.startsNull) << c.name;
    // Unbound.
    EXPECT_STREQ(v->GetName().c_str(), "EMPTY") << c.name;
    EXPECT_EQ(v->GetACType(), 0) << c.name;
}

// The last argument names each case after its row, e.g.
// AllClasses/FieldValueTypeTest.ReportsItsCodesAndInitialState/ASTime, so row names must stay
// unique identifiers; ASTime(0) and ASRealBlob(4) are the only rows expected to start not null.
INSTANTIATE_TEST_SUITE_P(
    AllClasses, FieldValueTypeTest,
    ::testing::Values(
        TypeCodes{"ASInt", [] { return std::make_unique<ASInt>(); }, 1, 3, true, true},
        TypeCodes{"ASTime", [] { return std::make_unique<ASTime>(0); }, 1, 100, true, false},
        TypeCodes{"ASInt64", [] { return std::make_unique<ASInt64>(); }, 16, 16, true, true},
        TypeCodes{"ASDouble", [] { return std::make_unique<ASDouble>(); }, 2, 4, true, true},
        TypeCodes{"ASDCurrency", [] { return std::make_unique<ASDCurrency>(); }, 29, 4, true, true},
        TypeCodes{"ASStr", [] { return std::make_unique<ASStr>(4); }, 12, 5, false, true},
        TypeCodes{"ASVStr", [] { return std::make_unique<ASVStr>(4); }, 12, 1, false, true},
        TypeCodes{"ASBlob", [] { return std::make_unique<ASBlob>(4); }, 3, 15, false, true},
        TypeCodes{"ASGeometry", [] { return std::make_unique<ASGeometry>(4); }, 3, 85, false, true},
        TypeCodes{"ASRealBlob", [] { return std::make_unique<ASRealBlob>(4); }, 14, 95, false, false},
        TypeCodes{"ASGuid", [] { return std::make_unique<ASGuid>(); }, 30, 86, false, true}),
    [](const ::testing::TestParamInfo<TypeCodes>& info) { return std::string(info.param.name); });

TEST(ASDataTest, BindingGivesNameAndTypeTag) {
    ASAttribute price(Str("price"), Str("Price"), 42, 1);
    ASInt v;
    // Bind returns the attribute it was given, and the value then takes its name from the first
    // Str and its tag, 42, from the third argument.
    EXPECT_EQ(v.Bind(&price), &price);
    EXPECT_STREQ(v.GetName().c_str(), "price");
    EXPECT_EQ(v.GetACType(), 42);

    // A copy stays bound; an assignment never changes the binding.
    ASInt copy(v);
    EXPECT_STREQ(copy.GetName().c_str(), "price");
    ASInt other;
    // other gets a value first, so the assignment from v is checked on a non-null target; the
    // value is taken but the name stays "EMPTY".
    other = 3;
    other = v;
    EXPECT_STREQ(other.GetName().c_str(), "EMPTY");

    ASAttribute when(Str("created"), Str(), 7, 0);
    ASTime t(0);
    t.Bind(&when);
    ASTime u(5);
    // Assigning to a bound value takes only the number, 5; t keeps its own binding to "created".
    t = u;
    EXPECT_STREQ(t.GetName().c_str(), "created");
    EXPECT_EQ(static_cast<int>(t), 5);

    ASStr s(4);
    s.Bind(&price);
    ASStr unbound(4);
    unbound = "ab";
    s = unbound;
    EXPECT_STREQ(s.GetName().c_str(), "price");
    // Copy construction carries over the tag, 42, as well as the name.
    ASStr sc(s);
    EXPECT_EQ(sc.GetACType(), 42);
}

TEST(ASDataTest, TrimChangesNothingButText) {
    ASInt i;
    i = 4;
    ASDCurrency c;
    c = 1.5;
    ASGuid g;
    ASBlob b(2);
    ASRealBlob r(3);
    // Trim is called through the ASData base, so each class's own version runs.
    for (ASData* v : std::initializer_list<ASData*>{&i, &c, &g, &b, &r}) v->Trim();
    EXPECT_TRUE(i == 4);
    EXPECT_EQ(static_cast<double>(c), 1.5);
    EXPECT_TRUE(g.IsNull());
    EXPECT_TRUE(b.IsNull());
    // ASRealBlob still reports its size of 3 after Trim.
    EXPECT_EQ(r.GetSize(), 3u);
}

}  // namespace
