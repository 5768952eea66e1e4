/*
 * Unit tests for ASAttribute and ASGroupAttribute. They check how the integer flag mask answers
 * the key, encryption and auto-increment queries, how Register binds a value and a domain and
 * changes the query text, and how prefix increment and Expression derive new attributes. A fixture
 * registers an encrypted attribute with a text value. With it the tests follow the separate
 * encryption buffer that registration, copying and assignment each allocate, resize or release,
 * always sized as the value's capacity plus one.
 */
#include <cstring>
#include <ostream>

#include <gtest/gtest.h>

#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/schema/ASGroupAttribute.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASStr.h"

// Lets failure messages show the text of a Str.
static void PrintTo(const Str& s, std::ostream* os) {
    if (s.IsNull())
        *os << "(null Str)";
    else
        *os << '"' << s.str() << '"';
}

namespace {

// One row of the flag table: the mask given to the constructor and the exact number each query
// must return, so a bit a query ignores must read as zero.
struct FlagCase {
    int flags;
    int isKey;
    int isEncrypted;
    int isAutoIncKey;
    int outerJoin;  // CheckKey(4)
};

class AttributeFlags : public ::testing::TestWithParam<FlagCase> {};

// Queries return masked bits rather than booleans: with flags 19, IsEncrypted gives 2 and IsKey
// gives 1, and CheckKey(0xff) returns the whole mask.
TEST_P(AttributeFlags, TestsGiveRawMaskedBits) {
    const FlagCase& c = GetParam();
    ASAttribute a(Str("price"), Str("Price"), 7, c.flags);
    EXPECT_EQ(a.IsKey(), c.isKey);
    EXPECT_EQ(a.IsEncrypted(), c.isEncrypted);
    EXPECT_EQ(a.IsAutoIncKey(), c.isAutoIncKey);
    EXPECT_EQ(a.CheckKey(4), c.outerJoin);
    EXPECT_EQ(a.CheckKey(0xff), c.flags);
}

// IsAutoIncKey answers 1 only when bits 16 and 1 are both set: 16 alone gives 0 and 17 gives 1.
// Bit 4 is seen only through CheckKey(4).
INSTANTIATE_TEST_SUITE_P(Cases, AttributeFlags,
                         ::testing::Values(FlagCase{0, 0, 0, 0, 0}, FlagCase{1, 1, 0, 0, 0},
                                           FlagCase{2, 0, 2, 0, 0}, FlagCase{4, 0, 0, 0, 4},
                                           FlagCase{16, 0, 0, 0, 0}, FlagCase{17, 1, 0, 1, 0},
                                           FlagCase{19, 1, 2, 1, 0}, FlagCase{23, 1, 2, 1, 4}));

// SetKey ORs bits into the mask. Starting from 1, SetKey(4) gives 5; SetKey(0) and a repeated
// SetKey(1) leave it at 5; SetKey(16) on top of the key bit makes IsAutoIncKey true.
TEST(ASAttribute, SetKeyOnlyAddsBits) {
    ASAttribute a(Str("id"), Str(), 0, 1);
    a.SetKey(4);
    EXPECT_EQ(a.CheckKey(0xff), 5);
    EXPECT_EQ(a.CheckKey(4), 4);
    EXPECT_EQ(a.IsKey(), 1);
    a.SetKey(0);
    a.SetKey(1);
    EXPECT_EQ(a.CheckKey(0xff), 5);
    a.SetKey(16);
    EXPECT_EQ(a.IsAutoIncKey(), 1);
}

// A new attribute has no value, domain or encryption buffer. The one-argument and default
// constructors leave the label null and the tag and flags at zero.
TEST(ASAttribute, ConstructorsSetNameLabelTagAndFlags) {
    ASAttribute full(Str("price"), Str("Price"), 42, 17);
    EXPECT_EQ(full.Name(), "price");
    EXPECT_EQ(full.Label(), "Price");
    EXPECT_EQ(full.ACType(), 42);
    EXPECT_EQ(full.Data(), nullptr);
    EXPECT_EQ(full.Domain(), nullptr);
    EXPECT_EQ(full.EncryptionBuffer(), nullptr);

    ASAttribute named(Str("qty"));
    EXPECT_EQ(named.Name(), "qty");
    EXPECT_TRUE(named.Label().IsNull());
    EXPECT_EQ(named.ACType(), 0);
    EXPECT_EQ(named.CheckKey(0xff), 0);

    ASAttribute empty;
    EXPECT_TRUE(empty.Name().IsNull());
    EXPECT_TRUE(empty.Label().IsNull());
    EXPECT_EQ(empty.ACType(), 0);
    EXPECT_EQ(empty.CheckKey(0xff), 0);
}

// Before registration Query gives the bare name. Afterwards it gives the domain alias followed by
// the backquoted name, while SimpleQuery keeps returning the bare name.
TEST(ASAttribute, QueryIsQualifiedOnlyOnceRegistered) {
    ASDomain items(Str("items"), Str());
    ASInt price;
    ASAttribute a(Str("price"));
    EXPECT_EQ(a.Query(), "price");
    EXPECT_EQ(a.Register(&price, &items), &a);
    EXPECT_EQ(a.Query(), items.Alias() + ".`price`");
    EXPECT_EQ(a.SimpleQuery(), "price");
    EXPECT_EQ(a.Data(), &price);
    EXPECT_EQ(a.Domain(), &items);

    // The last registration wins.
    ASDomain other(Str("other"), Str());
    ASInt second;
    a.Register(&second, &other);
    EXPECT_EQ(a.Query(), other.Alias() + ".`price`");
    EXPECT_EQ(a.Data(), &second);
}

// ++key returns a new attribute and leaves key alone. The new one has the name and domain, only
// flag 4, no value or label, and tag 0, yet yields the same qualified query; key keeps flags 17
// and its value.
TEST(ASAttribute, PrefixIncrementMakesOuterJoinTwin) {
    ASDomain items(Str("items"), Str());
    ASInt id;
    ASAttribute key(Str("id"), Str("Id"), 9, 17);
    key.Register(&id, &items);

    ASAttribute marked = ++key;
    EXPECT_EQ(marked.CheckKey(0xff), 4);
    EXPECT_EQ(marked.IsKey(), 0);
    EXPECT_EQ(marked.Domain(), &items);
    EXPECT_EQ(marked.Data(), nullptr);
    EXPECT_EQ(marked.Name(), "id");
    EXPECT_TRUE(marked.Label().IsNull());
    EXPECT_EQ(marked.ACType(), 0);
    EXPECT_EQ(marked.Query(), key.Query());

    EXPECT_EQ(key.CheckKey(0xff), 17);
    EXPECT_EQ(key.Data(), &id);

    // Without a domain the derived attribute stays unqualified and has no domain.
    ASAttribute loose(Str("x"));
    EXPECT_EQ((++loose).Query(), "x");
    EXPECT_EQ((++loose).Domain(), nullptr);
}

// Expression builds an ASGroupAttribute whose query is the given text as written and which takes
// the attribute's current domain and value. Called before Register it therefore gets nulls for
// both.
TEST(ASAttribute, ExpressionCarriesDomainAndValue) {
    ASDomain items(Str("items"), Str());
    ASInt price;
    ASAttribute a(Str("price"));
    Str text("price * 2");

    ASGroupAttribute loose = a.Expression(text);
    EXPECT_EQ(loose.Query(), "price * 2");
    EXPECT_EQ(loose.Domain(), nullptr);
    EXPECT_EQ(loose.Data(), nullptr);

    a.Register(&price, &items);
    ASGroupAttribute bound = a.Expression(text);
    EXPECT_EQ(bound.Query(), "price * 2");
    EXPECT_EQ(bound.Domain(), &items);
    EXPECT_EQ(bound.Data(), &price);
}

// A group attribute registers like a plain one, but its query stays the expression text;
// assignment copies text, value and domain.
TEST(ASGroupAttribute, RegisterAndAssignment) {
    ASDomain items(Str("items"), Str());
    ASInt total;
    Str sum("SUM(x)");
    Str count("COUNT(y)");
    ASGroupAttribute g(sum, nullptr, nullptr);
    g.Register(&total, &items);
    EXPECT_EQ(g.Data(), &total);
    EXPECT_EQ(g.Domain(), &items);
    EXPECT_EQ(g.Query(), "SUM(x)");

    ASGroupAttribute h(count, nullptr, nullptr);
    h = g;
    EXPECT_EQ(h.Query(), "SUM(x)");
    EXPECT_EQ(h.Data(), &total);
    EXPECT_EQ(h.Domain(), &items);

    // Query() is virtual from the root.
    const ASSimpleAttribute& root = h;
    EXPECT_EQ(root.Query(), "SUM(x)");
}

// Fixture: an encrypted attribute registered with a text value of capacity 10, so its buffer
// holds 11 bytes. Writing the last byte lets the sanitizer check the size.
class EncryptionBuffer : public ::testing::Test {
  protected:
    // Registering in the constructor means every test starts with a buffer already sized from
    // value.
    EncryptionBuffer() { secret.Register(&value, &items); }

    // Checks the buffer exists and has the given size, then writes every byte so a wrong size
    // shows up as a memory error.
    static void ExpectBuffer(const ASAttribute& a, std::size_t size) {
        ASSERT_NE(a.EncryptionBuffer(), nullptr);
        EXPECT_EQ(a.EncryptionBufferSize(), size);
        std::memset(a.EncryptionBuffer(), 'x', size);
    }

    ASDomain items{Str("items"), Str()};
    ASStr value{10};
    ASAttribute secret{Str("secret"), Str("Secret"), 3, ASAttribute::Encrypted};
};

TEST_F(EncryptionBuffer, RegisterAllocatesFromValueSize) {
    ExpectBuffer(secret, 11);

    // Registering again with a wider value replaces the buffer: capacity 20 gives 21 bytes at a
    // new address.
    ASStr wider(20);
    char* before = secret.EncryptionBuffer();
    secret.Register(&wider, &items);
    ExpectBuffer(secret, 21);
    EXPECT_NE(secret.EncryptionBuffer(), before);

    ASAttribute plain(Str("plain"));
    plain.Register(&value, &items);
    EXPECT_EQ(plain.EncryptionBuffer(), nullptr);

    // Setting the bit later takes effect at the next registration.
    plain.SetKey(ASAttribute::Encrypted);
    EXPECT_EQ(plain.EncryptionBuffer(), nullptr);
    plain.Register(&value, &items);
    ExpectBuffer(plain, 11);
}

// With no value to size from, registration leaves the buffer null and the size 0, and a copy does
// the same.
TEST_F(EncryptionBuffer, EncryptedAttributeWithoutValueGetsNoBuffer) {
    ASAttribute a(Str("s"), Str(), 0, ASAttribute::Encrypted);
    a.Register(nullptr, &items);
    EXPECT_EQ(a.EncryptionBuffer(), nullptr);
    EXPECT_EQ(a.EncryptionBufferSize(), 0u);
    ASAttribute copy(a);
    EXPECT_EQ(copy.EncryptionBuffer(), nullptr);
}

TEST_F(EncryptionBuffer, CopyGetsItsOwnBuffer) {
    *secret.IsNullFlag() = -1;
    // The copy takes every field, including the null flag set just before, but allocates a
    // separate buffer of the same size, so writing one cannot touch the other.
    ASAttribute copy(secret);
    EXPECT_EQ(copy.Name(), "secret");
    EXPECT_EQ(copy.Label(), "Secret");
    EXPECT_EQ(copy.ACType(), 3);
    EXPECT_EQ(copy.CheckKey(0xff), ASAttribute::Encrypted);
    EXPECT_EQ(copy.Data(), &value);
    EXPECT_EQ(copy.Domain(), &items);
    EXPECT_EQ(*copy.IsNullFlag(), -1);
    EXPECT_NE(copy.EncryptionBuffer(), secret.EncryptionBuffer());
    ExpectBuffer(copy, 11);
    ExpectBuffer(secret, 11);

    // An unregistered encrypted attribute has no buffer, and neither has its copy.
    ASAttribute unregistered(Str("u"), Str(), 0, ASAttribute::Encrypted);
    ASAttribute copyOfUnregistered(unregistered);
    EXPECT_EQ(copyOfUnregistered.EncryptionBuffer(), nullptr);
}

TEST_F(EncryptionBuffer, AssignmentReplacesOrReleasesTheBuffer) {
    // Plain target, encrypted source: the target gets a buffer of its own.
    ASAttribute target(Str("t"), Str("T"), 1, 1);
    target = secret;
    EXPECT_EQ(target.Name(), "secret");
    EXPECT_EQ(target.CheckKey(0xff), ASAttribute::Encrypted);
    EXPECT_EQ(target.Data(), &value);
    EXPECT_NE(target.EncryptionBuffer(), secret.EncryptionBuffer());
    ExpectBuffer(target, 11);

    // Encrypted target, plain source: the target's buffer is released.
    ASAttribute plain(Str("plain"), Str(), 0, 1);
    ASInt n;
    plain.Register(&n, &items);
    target = plain;
    EXPECT_EQ(target.EncryptionBuffer(), nullptr);
    EXPECT_EQ(target.EncryptionBufferSize(), 0u);
    EXPECT_EQ(target.IsKey(), 1);
    EXPECT_EQ(target.IsEncrypted(), 0);

    // The buffer is sized from the newly copied value, not the target's old one.
    ASAttribute wide(Str("wide"), Str(), 0, ASAttribute::Encrypted);
    ASStr big(30);
    wide.Register(&big, &items);
    wide = secret;
    ExpectBuffer(wide, 11);

    // Self-assignment keeps the buffer.
    char* own = secret.EncryptionBuffer();
    ASAttribute& alias = secret;
    secret = alias;
    EXPECT_EQ(secret.EncryptionBuffer(), own);
    ExpectBuffer(secret, 11);
}

}  // namespace
