/*
 * Unit tests for ASDomain, the list of attribute pointers that stands for a table. A small Table
 * helper builds a domain from attributes and values it owns on the heap. The tests cover the alias
 * taken from the object's address, the quoted table reference from Query, and the copy constructor
 * that clones each value into a new object chosen by type. They also cover assignment and a
 * value-image path that must agree with it, key-based ordering and equality, the per-value Trim,
 * JustifyNull and SetNull walks, which domains delete their contents, and the list's allocator.
 */
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Blob.h"
#include "basert/Guid.h"
#include "basert/RealBlob.h"
#include "basert/Str.h"
#include "sqlrel/schema/ASAllocator.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/types/ASBlob.h"
#include "sqlrel/types/ASData.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASGeometry.h"
#include "sqlrel/types/ASGuid.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASRealBlob.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ASVStr.h"

// Lets failure messages show the text of a Str.
static void PrintTo(const Str& s, std::ostream* os) {
    if (s.IsNull())
        *os << "(null Str)";
    else
        *os << '"' << s.str() << '"';
}

namespace {

// The exact message both assignment paths raise when a source value's class cannot be assigned to
// the target's; tests compare it with STREQ.
const char* const kIncompatible = "Incompatible types in ASDomain::operator=(). ";

// Writes a length word and bytes into a bounded binary value, as the row fetch does.
void FillBlob(basic_type& blob, const char* bytes, unsigned short length) {
    unsigned char* p = static_cast<unsigned char*>(blob.voidptr());
    std::memcpy(p, &length, sizeof length);
    std::memcpy(p + 2, bytes, length);
}

// Reads back what FillBlob wrote, the two-byte length and then that many bytes, so comparisons
// ignore anything past the stored length.
std::string StoredBytes(const basic_type& blob) {
    const unsigned char* p = static_cast<const unsigned char*>(blob.voidptr());
    unsigned short length;
    std::memcpy(&length, p, sizeof length);
    return std::string(reinterpret_cast<const char*>(p + 2), length);
}

// A domain built by a test: owns the attributes and values it lists (the domain itself is
// an application domain and owns nothing).
struct Table {
    // The label "Items" keeps the domain from owning its contents; the destruction tests show that
    // only a domain labelled exactly "COPY" deletes what it lists.
    explicit Table(const char* name = "items") : domain(Str(name), Str("Items")) {}

    // Takes ownership of value and creates an attribute whose name and label are both the column
    // name, with tag 7. AddColumn links the pair into the domain. Attributes are held through
    // unique_ptr, so their addresses stay fixed while the vector grows.
    template <class V>
    V& Add(const char* column, int flags, V* value) {
        values.emplace_back(value);
        attributes.push_back(std::make_unique<ASAttribute>(Str(column), Str(column), 7, flags));
        domain.AddColumn(*attributes.back(), *value);
        return *value;
    }
    ASInt& Int(const char* column, int flags, int v) {
        ASInt& value = Add(column, flags, new ASInt);
        value = ::Int(v);
        return value;
    }
    ASStr& Text(const char* column, int flags, const char* v, unsigned int n = 4) {
        ASStr& value = Add(column, flags, new ASStr(n));
        if (v)
            value = v;
        else
            value.SetNull();
        return value;
    }
    // at() throws on a bad index instead of reading past the end.
    ASData& Value(std::size_t i) { return *values.at(i); }

    std::vector<std::unique_ptr<ASData>> values;
    std::vector<std::unique_ptr<ASAttribute>> attributes;
    ASDomain domain;
};

// The domain's iterators are stepped with std::advance, so the i-th attribute is reached one step
// at a time.
ASAttribute& AttributeAt(ASDomain& d, std::size_t i) {
    auto it = d.begin();
    std::advance(it, i);
    return **it;
}

// ---- Alias and table reference ----

TEST(ASDomainAlias, AliasOfWritesTheAddressReadUnsigned) {
    // low and high add up to 2^width (on 32-bit systems both are user addresses): read signed,
    // they would have the same magnitude and two domains the same alias.
    const std::uintptr_t low = std::uintptr_t(1) << (sizeof(std::uintptr_t) * CHAR_BIT - 2);
    const std::uintptr_t high = std::uintptr_t(0) - low;
    const std::uintptr_t top = std::uintptr_t(1) << (sizeof(std::uintptr_t) * CHAR_BIT - 1);
    // Each address must print as "T" followed by its unsigned decimal value, including 0,
    // UINTPTR_MAX, and the values on both sides of the top bit (top - 1 and top).
    for (const std::uintptr_t address : {std::uintptr_t(0), std::uintptr_t(1073741824), low, high, top - 1, top,
                                         std::uintptr_t(UINTPTR_MAX)}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(ASDomain::AliasOf(address), Str("T" + std::to_string(address)));
    }
    EXPECT_NE(ASDomain::AliasOf(low), ASDomain::AliasOf(high));
    // Read signed, top - 1 is the largest positive value and top + 1 its negation, another pair
    // whose aliases must not collide.
    EXPECT_NE(ASDomain::AliasOf(top - 1), ASDomain::AliasOf(top + 1));
}

// The alias depends only on the object's address, so two domains with the same name get different
// aliases while repeated calls on one domain agree.
TEST(ASDomainAlias, AliasFollowsTheObject) {
    ASDomain a(Str("items"), Str());
    ASDomain b(Str("items"), Str());
    EXPECT_EQ(a.Alias(), ASDomain::AliasOf(reinterpret_cast<std::uintptr_t>(&a)));
    EXPECT_EQ(a.Alias(), a.Alias());
    EXPECT_NE(a.Alias(), b.Alias());
    EXPECT_EQ(a.Name(), "items");
    EXPECT_EQ(a.SimpleQuery(), "items");
}

struct QueryCase {
    const char* name;
    const char* prefix;
    const char* suffix;
    const char* reference;  // without the blank and the alias
};

void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << (c.name ? c.name : "(null)") << ' ' << c.prefix << c.suffix;
}

class ASDomainQuery : public ::testing::TestWithParam<QueryCase> {};

// Each dot-separated part of the name is wrapped in prefix and suffix, and a suffix character
// inside a part is doubled: "a]b" with brackets becomes "[a]]b]". A null name gives one empty
// quoted part, empty quotes pass the name through, and the alias follows after a blank.
TEST_P(ASDomainQuery, QuotesEveryNamePart) {
    const QueryCase& c = GetParam();
    ASDomain d(c.name ? Str(c.name) : Str(), Str());
    EXPECT_EQ(d.Query(Str(c.prefix), Str(c.suffix)), Str(c.reference) + " " + d.Alias());
}

INSTANTIATE_TEST_SUITE_P(Cases, ASDomainQuery,
                         ::testing::Values(QueryCase{"db.items", "`", "`", "`db`.`items`"},
                                           QueryCase{"items", "`", "`", "`items`"},
                                           QueryCase{"a.b.c", "`", "`", "`a`.`b`.`c`"},
                                           QueryCase{"db.items", "[", "]", "[db].[items]"},
                                           QueryCase{"db.items", "", "", "db.items"},
                                           QueryCase{"d`b.it`s", "`", "`", "`d``b`.`it``s`"},
                                           QueryCase{"a]b", "[", "]", "[a]]b]"},
                                           QueryCase{nullptr, "`", "`", "``"}));

// ---- Copy construction ----

struct CopyCase {
    const char* what;
    // Builds the source value on the heap; the Table it is added to takes ownership.
    std::function<ASData*()> make;
    int type;
    int dbType;
    bool isNull;
    const char* text;   // getstr() of the copy
    unsigned int size;  // GetSize() of the copy
};

void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.what;
}

// A fixed GUID text that the copy and assignment tables expect getstr() to give back unchanged.
const char* const kGuidText = "0123abcd-4567-89ab-cdef-0123456789ab";

// Field values for the tables below, on the heap (a Table takes them over).
ASData* IntOf(int n) {
    auto* v = new ASInt;
    *v = Int(n);
    return v;
}
ASData* DoubleOf(double d) {
    auto* v = new ASDouble;
    *v = Double(d);
    return v;
}
ASData* CurrencyOf(double d) {
    auto* v = new ASDCurrency;
    *v = Double(d);
    return v;
}
ASData* Int64Of(long long n) {
    auto* v = new ASInt64;
    *v = Int64(n);
    return v;
}
ASData* GuidOf(const char* text) {
    auto* v = new ASGuid;
    if (text) *v = Guid(text);
    return v;
}
// A null text makes the value null through SetNull.
template <class T>
ASData* TextOf(unsigned int n, const char* text) {
    auto* v = new T(n);
    if (text)
        *v = text;
    else
        v->SetNull();
    return v;
}
// A null byte string makes the value null through SetNull.
template <class T>
ASData* BinaryOf(unsigned short n, const char* bytes, unsigned short length) {
    auto* v = new T(n);
    if (bytes)
        FillBlob(*v, bytes, length);
    else
        v->SetNull();
    return v;
}
// Without bytes the value keeps its constructed size of 0, which the tables expect to read as
// null.
ASData* RealBlobOf(const char* bytes, unsigned int length) {
    auto* v = new ASRealBlob(0);
    if (bytes) *v = RealBlob(length, bytes, 1);
    return v;
}

// The copy's class follows the source's type rather than its exact class. An ASTime copies to type
// 1 with text "1000", an ASStr keeps its fixed width so "ab" reads back padded to "ab  ", and
// binary values report "BLOB" from getstr whether null or not. Null sources stay null.
std::vector<CopyCase> CopyCases() {
    return {
        {"int", [] { return IntOf(42); }, 1, 3, false, "42", 4},
        {"null int", [] { return new ASInt; }, 1, 3, true, nullptr, 4},
        {"time becomes int", [] { return new ASTime(1000); }, 1, 3, false, "1000", 4},
        {"null time", [] { return new ASTime(INT_MIN); }, 1, 3, true, nullptr, 4},
        {"double", [] { return DoubleOf(2.5); }, 2, 4, false, "2.5", 8},
        {"null double", [] { return new ASDouble; }, 2, 4, true, nullptr, 8},
        {"currency", [] { return CurrencyOf(3.25); }, 29, 4, false, "3.25", 8},
        {"int64", [] { return Int64Of(123456789012LL); }, 16, 16, false, "123456789012", 8},
        {"null int64 stays null", [] { return new ASInt64; }, 16, 16, true, nullptr, 8},
        {"guid", [] { return GuidOf(kGuidText); }, 30, 86, false, kGuidText, 16},
        {"null guid", [] { return GuidOf(nullptr); }, 30, 86, true, nullptr, 16},
        {"str", [] { return TextOf<ASStr>(4, "ab"); }, 12, 5, false, "ab  ", 4},
        {"null str stays null", [] { return TextOf<ASStr>(4, nullptr); }, 12, 5, true, nullptr, 4},
        {"vstr", [] { return TextOf<ASVStr>(10, "ab"); }, 12, 1, false, "ab", 10},
        {"null vstr", [] { return TextOf<ASVStr>(10, nullptr); }, 12, 1, true, nullptr, 10},
        {"blob", [] { return BinaryOf<ASBlob>(4, "wxyz", 4); }, 3, 15, false, "BLOB", 4},
        {"null blob", [] { return BinaryOf<ASBlob>(4, nullptr, 0); }, 3, 15, true, "BLOB", 4},
        {"geometry", [] { return BinaryOf<ASGeometry>(32, "\1\1\0\0\0", 5); }, 3, 85, false, "BLOB", 32},
        {"real blob", [] { return RealBlobOf("abc", 3); }, 14, 95, false, nullptr, 3},
        {"null real blob", [] { return RealBlobOf(nullptr, 0); }, 14, 95, true, nullptr, 0},
    };
}

class ASDomainCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(ASDomainCopy, MakesFieldValueByTypeTable) {
    const CopyCase& c = GetParam();
    Table source;
    // The source attribute has both the key and the encryption bits set; ASDomainCopyFlags checks
    // which of them survive.
    ASData& from = source.Add("col", ASAttribute::Key | ASAttribute::Encrypted, c.make());

    // The copy builds its own attribute and a new value object, and points that attribute at the
    // copy rather than at source.domain.
    ASDomain copy(source.domain);
    ASSERT_EQ(copy.size(), 1u);
    ASAttribute& a = AttributeAt(copy, 0);
    ASData* v = a.Data();
    ASSERT_NE(v, nullptr);
    EXPECT_NE(v, &from);
    EXPECT_EQ(a.Domain(), &copy);
    EXPECT_EQ(v->GetName(), "col");
    EXPECT_EQ(v->GetACType(), 7);
    EXPECT_EQ(v->GetType(), c.type);
    EXPECT_EQ(v->GetDBType(), c.dbType);
    EXPECT_EQ(v->IsNull(), c.isNull);
    EXPECT_EQ(v->GetSize(), c.size);
    if (c.text) {
        EXPECT_EQ(v->getstr(), c.text);
    }

    // For the bounded binary cases (database types 15 and 85) the stored length and bytes must
    // match. For type 95 the copy must own a separate buffer with equal contents, which is checked
    // only when the size is nonzero.
    switch (c.dbType) {
        case 15:
        case 85:
            EXPECT_EQ(StoredBytes(*v), StoredBytes(from));
            break;
        case 95:
            ASSERT_EQ(v->GetSize(), from.GetSize());
            if (v->GetSize()) {
                EXPECT_NE(v->voidptr(), from.voidptr());
                EXPECT_EQ(std::memcmp(v->voidptr(), from.voidptr(), v->GetSize()), 0);
            }
            break;
        default:
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ASDomainCopy, ::testing::ValuesIn(CopyCases()));

struct FlagCase {
    int source;
    int copied;
};

void PrintTo(const FlagCase& c, std::ostream* os) {
    *os << c.source << " -> " << c.copied;
}

class ASDomainCopyFlags : public ::testing::TestWithParam<FlagCase> {};

// Only bit 1 survives copying: 23 becomes 1, while 2, 4 and 16 become 0. With the encryption bit
// gone, no buffer is allocated.
TEST_P(ASDomainCopyFlags, OnlyTheKeyBitIsCarried) {
    Table source;
    source.Int("id", GetParam().source, 1);
    ASDomain copy(source.domain);
    EXPECT_EQ(AttributeAt(copy, 0).CheckKey(0xff), GetParam().copied);
    EXPECT_EQ(AttributeAt(copy, 0).EncryptionBuffer(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ASDomainCopyFlags,
                         ::testing::Values(FlagCase{0, 0}, FlagCase{1, 1}, FlagCase{2, 0}, FlagCase{4, 0},
                                           FlagCase{16, 0}, FlagCase{17, 1}, FlagCase{23, 1}));

// Copies are labelled "COPY", keep the source's name, get aliases of their own, and qualify each
// attribute's query with the new alias.
TEST(ASDomainCopy, CopiesAreSelfContainedAndDistinct) {
    Table source("db.items");
    ASInt& id = source.Int("id", 17, 5);
    ASStr& name = source.Text("name", 0, "ab");

    auto first = std::make_unique<ASDomain>(source.domain);
    ASDomain second(source.domain);
    EXPECT_EQ(first->Label(), "COPY");
    EXPECT_EQ(second.Label(), "COPY");
    EXPECT_EQ(first->Name(), "db.items");
    EXPECT_NE(first->Alias(), second.Alias());
    EXPECT_NE(first->Alias(), source.domain.Alias());
    ASSERT_EQ(first->size(), 2u);
    EXPECT_EQ(AttributeAt(*first, 1).Name(), "name");
    EXPECT_EQ(AttributeAt(*first, 1).Label(), "name");
    EXPECT_EQ(AttributeAt(*first, 1).Query(), first->Alias() + ".`name`");

    // Changing a copy leaves the source alone; destroying it frees only its own objects.
    *static_cast<ASInt*>(AttributeAt(*first, 0).Data()) = Int(6);
    // Destroying the copy must delete only its own values and attributes; the source's values and
    // links are checked afterwards.
    first.reset();
    EXPECT_EQ(static_cast<int>(id), 5);
    EXPECT_EQ(name, "ab");
    EXPECT_EQ(source.domain.Label(), "Items");
    EXPECT_EQ(AttributeAt(source.domain, 0).Data(), &id);
    EXPECT_EQ(AttributeAt(source.domain, 0).Domain(), &source.domain);

    // A copy of a copy is a copy again.
    ASDomain third(second);
    EXPECT_EQ(third.Label(), "COPY");
    EXPECT_EQ(third.size(), 2u);
    // Equality compares key values, so a copy of a copy holding the same key value 5 compares
    // equal to its source.
    EXPECT_TRUE(third == second);
}

// An attribute without a value makes copying throw AException. Assignment into an empty target
// must then leave it empty and unlabelled, so nothing half-built remains.
TEST(ASDomainCopy, AttributeWithoutValueFailsWithoutLeaking) {
    Table source;
    source.Int("id", 1, 1);
    ASAttribute loose(Str("loose"));
    source.domain.push_back(&loose);
    EXPECT_THROW(ASDomain copy(source.domain), AException);

    ASDomain target;
    EXPECT_THROW(target = source.domain, AException);
    EXPECT_TRUE(target.empty());
    EXPECT_TRUE(target.Label().IsNull());
}

// ---- Assignment ----

TEST(ASDomainAssign, MismatchThrowsAfterEarlierPairsAreAssigned) {
    // Pairs are assigned in order until the first class mismatch. "a" receives 7, "b" (text
    // target, int source) throws, and "c" keeps 3; the value already given to "a" is not rolled
    // back.
    Table target;
    ASInt& first = target.Int("a", 0, 1);
    target.Text("b", 0, "zz");
    ASInt& third = target.Int("c", 0, 3);

    Table source;
    source.Int("a", 0, 7);
    source.Int("b", 0, 8);
    source.Int("c", 0, 9);

    try {
        target.domain = source.domain;
        ADD_FAILURE() << "no exception";
    } catch (const AException& e) {
        EXPECT_STREQ(e.what(), kIncompatible);
    }
    EXPECT_EQ(static_cast<int>(first), 7);
    EXPECT_EQ(static_cast<int>(third), 3);
    EXPECT_EQ(target.domain.Label(), "Items");
}

// Values are paired by position up to the end of the shorter list. Only values are copied; the
// target keeps its name, label and size.
TEST(ASDomainAssign, WalksToTheShorterEndAndKeepsNameAndLabel) {
    Table target("two");
    ASInt& a = target.Int("a", 0, 1);
    ASInt& b = target.Int("b", 0, 2);
    Table source("three");
    source.Int("a", 0, 10);
    source.Int("b", 0, 20);
    source.Int("c", 0, 30);

    target.domain = source.domain;
    EXPECT_EQ(static_cast<int>(a), 10);
    EXPECT_EQ(static_cast<int>(b), 20);
    EXPECT_EQ(target.domain.size(), 2u);
    EXPECT_EQ(target.domain.Name(), "two");
    EXPECT_EQ(target.domain.Label(), "Items");

    // A longer target keeps its extra values.
    Table shorter("one");
    shorter.Int("a", 0, 100);
    // The three-value target has only its first value replaced; 20 and 30 remain.
    source.domain = shorter.domain;
    EXPECT_EQ(static_cast<int>(static_cast<ASInt&>(source.Value(0))), 100);
    EXPECT_EQ(static_cast<int>(static_cast<ASInt&>(source.Value(1))), 20);
    EXPECT_EQ(static_cast<int>(static_cast<ASInt&>(source.Value(2))), 30);
}

// An empty target is rebuilt as a full copy labelled "COPY" that carries only the key bit (17
// becomes 1). It keeps its own name, even a null one.
TEST(ASDomainAssign, EmptyTargetBecomesACopy) {
    Table source;
    source.Int("id", 17, 4);
    source.Text("name", 0, nullptr);

    ASDomain nameless;
    nameless = source.domain;
    EXPECT_TRUE(nameless.Name().IsNull());
    EXPECT_EQ(nameless.Label(), "COPY");
    ASSERT_EQ(nameless.size(), 2u);
    EXPECT_EQ(AttributeAt(nameless, 0).CheckKey(0xff), 1);
    EXPECT_EQ(AttributeAt(nameless, 0).Domain(), &nameless);
    EXPECT_EQ(AttributeAt(nameless, 0).Data()->getstr(), "4");
    EXPECT_TRUE(AttributeAt(nameless, 1).Data()->IsNull());
    // The rebuilt value is a new object, not the source's.
    EXPECT_NE(AttributeAt(nameless, 0).Data(), &source.Value(0));

    ASDomain named(Str("kept"), Str("mine"));
    named = source.domain;
    EXPECT_EQ(named.Name(), "kept");
    EXPECT_EQ(named.Label(), "COPY");
    EXPECT_EQ(named.size(), 2u);

    // Assigning to itself changes nothing.
    ASDomain& same = named;
    named = same;
    EXPECT_EQ(named.size(), 2u);
}

struct AssignCase {
    const char* what;
    std::function<ASData*()> target;
    std::function<ASData*()> source;
    bool isNull;
    const char* text;  // getstr() of the target after assignment, or the bytes of a binary value
};

void PrintTo(const AssignCase& c, std::ostream* os) {
    *os << c.what;
}

std::vector<AssignCase> AssignCases() {
    return {
        {"int", [] { return IntOf(1); }, [] { return IntOf(5); }, false, "5"},
        {"null int", [] { return IntOf(1); }, [] { return new ASInt; }, true, nullptr},
        {"int into time keeps the time class", [] { return new ASTime(0); }, [] { return IntOf(86400); },
         false, "1970-01-02 00:00:00"},
        {"double", [] { return new ASDouble; }, [] { return DoubleOf(1.5); }, false, "1.5"},
        {"currency", [] { return new ASDCurrency; }, [] { return CurrencyOf(2.75); }, false, "2.75"},
        {"null int64", [] { return Int64Of(7); }, [] { return new ASInt64; }, true, nullptr},
        {"int64", [] { return new ASInt64; }, [] { return Int64Of(-9000000000LL); }, false, "-9000000000"},
        {"time into int", [] { return IntOf(1); }, [] { return new ASTime(86400); }, false, "86400"},
        {"null time", [] { return new ASTime(5); }, [] { return new ASTime(INT_MIN); }, true, nullptr},
        {"null double", [] { return DoubleOf(1.5); }, [] { return new ASDouble; }, true, nullptr},
        {"vstr cut to a smaller capacity", [] { return TextOf<ASVStr>(4, "xy"); },
         [] { return TextOf<ASVStr>(10, "abcdefghij"); }, false, "abcd"},
        {"guid", [] { return GuidOf(nullptr); }, [] { return GuidOf(kGuidText); }, false, kGuidText},
        {"vstr into str pads", [] { return TextOf<ASStr>(4, nullptr); },
         [] { return TextOf<ASVStr>(10, "ab"); }, false, "ab  "},
        {"str into vstr takes the padded text", [] { return TextOf<ASVStr>(10, nullptr); },
         [] { return TextOf<ASStr>(4, "ab"); }, false, "ab  "},
        {"null str stays null", [] { return TextOf<ASStr>(4, "xy"); },
         [] { return TextOf<ASStr>(4, nullptr); }, true, nullptr},
        {"null vstr stays null", [] { return TextOf<ASVStr>(10, "xy"); },
         [] { return TextOf<ASVStr>(10, nullptr); }, true, nullptr},
        {"blob cut to capacity", [] { return BinaryOf<ASBlob>(4, nullptr, 0); },
         [] { return BinaryOf<ASBlob>(8, "abcdefgh", 8); }, false, "abcd"},
        {"geometry", [] { return BinaryOf<ASGeometry>(16, nullptr, 0); },
         [] { return BinaryOf<ASGeometry>(16, "\1\1\0\0\0", 5); }, false, "\1\1\0\0\0"},
        {"real blob", [] { return RealBlobOf(nullptr, 0); }, [] { return RealBlobOf("abc", 3); }, false,
         "abc"},
    };
}

class ASDomainAssignTypes : public ::testing::TestWithParam<AssignCase> {};

// Assigns the source's values the way a record cache answers a hit: through an image of them.
void AssignThroughImage(ASDomain& target, const ASDomain& source) {
    // Access derives from ASDomain so the test can name AssignImage and ValueImage through the
    // derived class and call AssignImage through a member pointer.
    struct Access : ASDomain {
        static void Assign(ASDomain& to, const ASDomain& from) {
            // The image is built from the source first and then applied to the target in one call.
            const ValueImage image(from);
            (to.*&Access::AssignImage)(image);
        }
    };
    Access::Assign(target, source);
}

// The two ways of assigning a record's values, which must give the same result.
struct AssignWay {
    const char* name;
    void (*assign)(ASDomain& target, const ASDomain& source);
};
// Each assignment test runs once per entry, so a difference between the two paths fails under that
// entry's trace name.
const AssignWay kAssignWays[] = {
    {"operator=", [](ASDomain& target, const ASDomain& source) { target = source; }},
    {"value image", AssignThroughImage},
};

TEST(ASDomainAssign, AnImageThrowsAtAMismatchAfterEarlierPairsAreAssignedAsOperatorAssignDoes) {
    for (const AssignWay& way : kAssignWays) {
        SCOPED_TRACE(way.name);
        Table target;
        ASInt& first = target.Int("a", 0, 1);
        // The middle pair puts an ASInt source into an ASInt64 target, so the mismatch falls on
        // "b" and wide keeps 2.
        ASInt64& wide = target.Add("b", 0, new ASInt64);
        wide = Int64(2);
        ASInt& third = target.Int("c", 0, 3);
        Table source;
        source.Int("a", 0, 7);
        source.Int("b", 0, 8);
        source.Int("c", 0, 9);
        try {
            way.assign(target.domain, source.domain);
            ADD_FAILURE() << "no exception";
        } catch (const AException& e) {
            EXPECT_STREQ(e.what(), kIncompatible);
        }
        EXPECT_EQ(static_cast<int>(first), 7);
        EXPECT_EQ(static_cast<long long>(wide), 2);
        EXPECT_EQ(static_cast<int>(third), 3);
    }
}

// Each target class takes the source through its own assignment. An ASTime target turns 86400 into
// date text, an ASVStr of capacity 4 cuts "abcdefghij" to "abcd", and an ASStr target pads "ab" to
// four characters.
TEST_P(ASDomainAssignTypes, EachClassAssignsThroughItsOwnAssignment) {
  for (const AssignWay& way : kAssignWays) {
    SCOPED_TRACE(way.name);
    const AssignCase& c = GetParam();
    Table target;
    ASData& to = target.Add("col", 0, c.target());
    Table source;
    source.Add("col", 0, c.source());

    way.assign(target.domain, source.domain);
    EXPECT_EQ(to.IsNull(), c.isNull);
    if (!c.text) continue;
    switch (to.GetDBType()) {
        case 15:
        case 85:
            // Bounded binary values are compared as stored bytes over a fixed length, 4 for type
            // 15 and 5 for type 85, to match the case texts.
            EXPECT_EQ(StoredBytes(to), std::string(c.text, to.GetDBType() == 85 ? 5 : 4));
            break;
        case 95:
            ASSERT_EQ(to.GetSize(), 3u);
            EXPECT_EQ(std::string(static_cast<const char*>(to.voidptr()), 3), c.text);
            break;
        default:
            EXPECT_EQ(to.getstr(), c.text);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ASDomainAssignTypes, ::testing::ValuesIn(AssignCases()));

// ASBlob and ASGeometry both copy to type 3, yet assigning one to the other throws, and the
// target's bytes stay "keep".
TEST(ASDomainAssign, SameTypeCodeButUnrelatedClassesIsIncompatible) {
    Table target;
    ASBlob& blob = target.Add("col", 0, new ASBlob(8));
    FillBlob(blob, "keep", 4);
    Table source;
    ASGeometry& geometry = source.Add("col", 0, new ASGeometry(8));
    FillBlob(geometry, "\1\1\0\0\0", 5);

    try {
        target.domain = source.domain;
        ADD_FAILURE() << "no exception";
    } catch (const AException& e) {
        EXPECT_STREQ(e.what(), kIncompatible);
    }
    EXPECT_EQ(StoredBytes(blob), "keep");
}

// ---- Order and equality ----

// One column of a domain in the order table: key flags and an int or a text value.
struct Col {
    int flags;
    bool text;
    int number;
    const char* chars;  // null makes the text value null
    unsigned int capacity;
};
// The helpers default to flag 1, the key bit. KeyText's capacity lets a case compare texts of
// different widths.
Col KeyInt(int n, int flags = 1) {
    return {flags, false, n, nullptr, 0};
}
Col PlainInt(int n) {
    return {0, false, n, nullptr, 0};
}
Col KeyText(const char* s, unsigned int capacity = 4, int flags = 1) {
    return {flags, true, 0, s, capacity};
}
Col PlainText(const char* s) {
    return {0, true, 0, s, 4};
}

struct OrderCase {
    const char* what;
    std::vector<Col> a;
    std::vector<Col> b;
    bool aLess;
    bool bLess;
    bool aEqual;  // a == b
    bool bEqual;  // b == a
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.what;
}

// Ordering compares key values position by position using the left domain's flags. A null text key
// sorts before any text, and trailing blanks are ignored. Non-key values and values past the
// shorter list are skipped, and domains with no key pair are equal to nothing, even when both are
// empty.
std::vector<OrderCase> OrderCases() {
    // clang-format off
    return {
        // what                                      a                            b                           a<b    b<a    a==b   b==a
        {"int then text key",                        {KeyInt(1), KeyText("x")},   {KeyInt(1), KeyText("y")},   true,  false, false, false},
        {"first key decides",                        {KeyInt(2), KeyText("a")},   {KeyInt(1), KeyText("z")},   false, true,  false, false},
        {"non-key values do not count",              {KeyInt(1), PlainText("p")}, {KeyInt(1), PlainText("q")}, false, false, true,  true},
        {"text keys ignore trailing blanks",         {KeyText("ab", 4, 17)},      {KeyText("ab", 8)},          false, false, true,  true},
        {"null text key sorts first",                {KeyText(nullptr)},          {KeyText("a")},              true,  false, false, false},
        {"two null text keys are equal",             {KeyText(nullptr)},          {KeyText(nullptr)},          false, false, true,  true},
        {"only the left domain's key flags count",   {KeyInt(1)},                 {PlainInt(2)},               true,  false, false, false},
        {"walk ends with the shorter list",          {KeyInt(1), KeyInt(5)},      {KeyInt(1)},                 false, false, true,  true},
        {"key-less domains equal nothing",           {PlainInt(1)},               {PlainInt(1)},               false, false, false, false},
        {"empty domains equal nothing",              {},                          {},                          false, false, false, false},
    };
    // clang-format on
}

// Each column gets the fixed name "s" or "n", because only position matters for ordering.
void Fill(Table& t, const std::vector<Col>& columns) {
    for (const Col& c : columns) {
        if (c.text)
            t.Text("s", c.flags, c.chars, c.capacity);
        else
            t.Int("n", c.flags, c.number);
    }
}

class ASDomainOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ASDomainOrder, ByKeyValuesPairedByPosition) {
    const OrderCase& c = GetParam();
    Table a, b;
    Fill(a, c.a);
    Fill(b, c.b);
    EXPECT_EQ(a.domain < b.domain, c.aLess);
    EXPECT_EQ(b.domain < a.domain, c.bLess);
    EXPECT_EQ(a.domain == b.domain, c.aEqual);
    EXPECT_EQ(b.domain == a.domain, c.bEqual);
}

INSTANTIATE_TEST_SUITE_P(Cases, ASDomainOrder, ::testing::ValuesIn(OrderCases()));

// Equality is false until at least one key pair has been compared, so a key-less domain is not
// equal to itself. Setting the key bit makes it equal to itself and not less than itself.
TEST(ASDomainOrder, KeylessDomainIsNotEqualToItself) {
    Table t;
    t.Int("n", 0, 1);
    EXPECT_FALSE(t.domain == t.domain);
    t.attributes.front()->SetKey(1);
    EXPECT_TRUE(t.domain == t.domain);
    EXPECT_FALSE(t.domain < t.domain);
}

// ---- Trim, JustifyNull, SetNull ----

TEST(ASDomainValues, TrimJustifyNullAndSetNullVisitEveryValue) {
    Table t;
    ASStr& fixed = t.Text("fixed", 0, "ab", 5);
    ASVStr& var = t.Add("var", 0, new ASVStr(3));
    var = "cd ";
    ASInt& none = t.Add("none", 0, new ASInt);
    ASInt& three = t.Int("three", 0, 3);

    // JustifyNull writes -1 into an attribute's null flag when its value is null and 0 otherwise;
    // a default-built ASInt counts as null.
    t.domain.JustifyNull();
    EXPECT_EQ(*t.attributes[0]->IsNullFlag(), 0);
    EXPECT_EQ(*t.attributes[1]->IsNullFlag(), 0);
    EXPECT_EQ(*t.attributes[2]->IsNullFlag(), -1);
    EXPECT_EQ(*t.attributes[3]->IsNullFlag(), 0);

    // Trim replaces a fixed text's trailing pad with zero bytes, so "ab" in capacity 5 becomes
    // "ab" followed by zeros. A varying text loses its trailing blank, and non-text values are
    // left untouched.
    t.domain.Trim();
    const char* buf = static_cast<const char*>(fixed.voidptr());
    EXPECT_EQ(std::string(buf, 6), std::string("ab\0\0\0\0", 6));
    EXPECT_STREQ(static_cast<const char*>(var.voidptr()), "cd");
    EXPECT_EQ(static_cast<int>(three), 3);

    // SetNull nulls every value, after which JustifyNull sets every flag to -1.
    t.domain.SetNull();
    EXPECT_TRUE(fixed.IsNull());
    EXPECT_TRUE(var.IsNull());
    EXPECT_TRUE(none.IsNull());
    EXPECT_TRUE(three.IsNull());
    t.domain.JustifyNull();
    for (auto& a : t.attributes) EXPECT_EQ(*a->IsNullFlag(), -1);
}

// Every walk over the values, including == and <, throws AException when an attribute has no
// value.
TEST(ASDomainValues, AttributeWithoutValueIsAClearError) {
    ASDomain d(Str("items"), Str());
    ASAttribute loose(Str("loose"), Str(), 0, 1);
    d.push_back(&loose);
    EXPECT_THROW(d.SetNull(), AException);
    EXPECT_THROW(d.Trim(), AException);
    EXPECT_THROW(d.JustifyNull(), AException);
    EXPECT_THROW((void)(d == d), AException);
    EXPECT_THROW((void)(d < d), AException);
}

// ---- Ownership at destruction ----

int g_deadValues = 0;
int g_deadAttributes = 0;

// Counts destructor calls so tests can see which objects a domain deletes.
struct CountedInt : ASInt {
    ~CountedInt() override { ++g_deadValues; }
};

struct CountedAttribute : ASAttribute {
    using ASAttribute::ASAttribute;
    ~CountedAttribute() override { ++g_deadAttributes; }
};

// The values and attributes are allocated here and handed to the domain; whether it deletes them
// depends on the domain's label.
void FillOnHeap(ASDomain& d, int columns) {
    for (int i = 0; i < columns; ++i) {
        auto* value = new CountedInt;
        auto* attribute = new CountedAttribute(Str("c"), Str(), 0, 0);
        d.AddColumn(*attribute, *value);
    }
}

TEST(ASDomainDestruction, CopyLabelledDomainDeletesWhatItLists) {
    g_deadValues = g_deadAttributes = 0;
    {
        ASDomain d(Str("items"), Str("COPY"));
        FillOnHeap(d, 3);
    }
    EXPECT_EQ(g_deadValues, 3);
    EXPECT_EQ(g_deadAttributes, 3);
}

TEST(ASDomainDestruction, OtherDomainsDeleteNothing) {
    g_deadValues = g_deadAttributes = 0;
    std::vector<ASAttribute*> listed;
    {
        // "Copy" differs from "COPY" only in case and still owns nothing, so the label must match
        // exactly.
        ASDomain d(Str("items"), Str("Copy"));
        FillOnHeap(d, 2);
        listed.assign(d.begin(), d.end());
    }
    EXPECT_EQ(g_deadValues, 0);
    EXPECT_EQ(g_deadAttributes, 0);
    // The listed pointers outlive the domain, so the test frees them itself and sees two value
    // destructors run.
    for (ASAttribute* a : listed) {
        delete a->Data();
        delete a;
    }
    EXPECT_EQ(g_deadValues, 2);
}

// The copy and the assigned empty domain each own new values of their own, so destroying them must
// leave the counters at zero.
TEST(ASDomainDestruction, CopyDeletesItsOwnValuesNotTheSources) {
    g_deadValues = g_deadAttributes = 0;
    ASDomain source(Str("items"), Str());
    FillOnHeap(source, 2);
    {
        ASDomain copy(source);
        ASDomain assigned;
        assigned = source;
    }
    EXPECT_EQ(g_deadValues, 0);
    EXPECT_EQ(g_deadAttributes, 0);
    for (ASAttribute* a : source) {
        delete a->Data();
        delete a;
    }
}

// ---- Allocator ----

TEST(ASAllocator, TakesNodesFromTheCHeap) {
    // allocate throws std::bad_alloc when the count exceeds max_size, deallocate accepts a null
    // pointer, and construct and destroy act on single slots.
    ASAllocator<ASAttribute*> alloc;
    EXPECT_THROW((void)alloc.allocate(alloc.max_size() + 1), std::bad_alloc);
    alloc.deallocate(nullptr, 1);
    ASAttribute** p = alloc.allocate(4);
    ASAttribute a;
    alloc.construct(p + 3, &a);
    EXPECT_EQ(p[3], &a);
    alloc.destroy(p + 3);
    alloc.deallocate(p, 4);

    // The domain's list operations run through this allocator; remove drops a by pointer value.
    ASDomain d;
    ASAttribute b;
    d.push_back(&a);
    d.push_front(&b);
    d.remove(&a);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d.front(), &b);
    // Allocators of different element types compare equal, so any instance can free nodes
    // allocated by another.
    EXPECT_TRUE(ASAllocator<int>() == ASAllocator<ASAttribute*>());
}

}  // namespace
