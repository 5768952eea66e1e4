/*
 * Unit tests for the basic runtime value types and the TCP socket. They cover Str null versus
 * empty semantics, appending, searching and ordering, and the null sentinels of Int, Int64 and
 * Double with their arithmetic and ordering. They also cover Guid parsing and printing, the byte
 * layout of Blob and RealBlob, AException text building, and a TcpSocket connected to a loopback
 * Listener. Tests share no state; each socket test makes its own Listener and closes its
 * descriptors.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "basert/AException.h"
#include "basert/Blob.h"
#include "basert/Double.h"
#include "basert/Guid.h"
#include "basert/IO/Select.h"
#include "basert/IO/TcpSocket.h"
#include "basert/Int.h"
#include "basert/Int64.h"
#include "basert/RealBlob.h"
#include "basert/Str.h"

// A default Str is null: c_str() gives nullptr while str() still gives "", and the null value
// sorts before the empty string without being equal to it.
TEST(BasertStr, NullAndEmptyAreDifferent) {
    Str null_str;
    Str empty("");
    EXPECT_TRUE(null_str.IsNull());
    EXPECT_EQ(null_str.c_str(), nullptr);
    EXPECT_STREQ(null_str.str(), "");
    EXPECT_TRUE(null_str.IsEmpty());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(null_str == empty);
    EXPECT_TRUE(null_str < empty);
    EXPECT_FALSE(empty < null_str);
    EXPECT_TRUE(null_str == static_cast<const char*>(nullptr));
}

// The test writes six bytes, the five characters and their terminator, into the buffer sized 5;
// length() follows the terminator, so putting a NUL at index 2 makes the value compare equal to
// "ab".
TEST(BasertStr, SizedBufferIsWritableAndLengthFollowsTheText) {
    Str s(5u);
    ASSERT_NE(s.voidptr(), nullptr);
    EXPECT_EQ(s.length(), 0u);
    std::memcpy(s.voidptr(), "abcde", 6);
    EXPECT_EQ(s.length(), 5u);
    EXPECT_EQ(s.GetSize(), 5u);
    static_cast<char*>(s.voidptr())[2] = '\0';
    EXPECT_EQ(s, "ab");
}

TEST(BasertStr, AppendingAndConcatenation) {
    Str s("a");
    // Each << appends the text form of its operand, so 12, 7u, 9ul, 2.5 and -3 add "12", "7", "9",
    // "2.5" and "-3".
    s << Str("b") << "c" << 'd' << 12 << 7u << 9ul << 2.5 << -3;
    EXPECT_EQ(s, "abcd12792.5-3");
    EXPECT_EQ(Str("x") + "y", "xy");
    EXPECT_EQ("x" + Str("y"), "xy");
    EXPECT_EQ(Str("x") + Str(), "x");
    Str self("ab");
    // Appending a Str to itself must read the source before it grows, giving "abab" and not a
    // repeated fragment.
    self << self;
    EXPECT_EQ(self, "abab");
    Str grow;
    // A thousand appends of ten characters must give exactly 10000, so repeated growth keeps every
    // byte.
    for (int i = 0; i < 1000; ++i) grow << "0123456789";
    EXPECT_EQ(grow.length(), 10000u);
}

TEST(BasertStr, DoubleTextReadsBackExactly) {
    // The printed text must round-trip through strtod exactly, yet 0.1 must still print as the
    // short "0.1".
    for (double d : {0.1, 10.5, -1234.5678, 1e300, 3.0, 1.0 / 3.0}) {
        Str s;
        s << d;
        EXPECT_EQ(std::strtod(s.str(), nullptr), d) << s.str();
    }
    Str tenth;
    tenth << 0.1;
    EXPECT_EQ(tenth, "0.1");
}

TEST(BasertStr, SearchAndCut) {
    Str s("name = value; x");
    // findStr gives the index or -1, and a negative start searches from the beginning. getUntil
    // cuts before the delimiter and gives everything when it is absent. getInterval treats its end
    // as inclusive: (0,3) is four characters. An end past the text is clamped, and an end before
    // the start gives "".
    EXPECT_EQ(s.findStr("="), 5);
    EXPECT_EQ(s.findStr("x", 3), 14);
    EXPECT_EQ(s.findStr("nothing"), -1);
    EXPECT_EQ(s.findStr("x", -1), 14);
    EXPECT_EQ(s.getUntil(";"), "name = value");
    EXPECT_EQ(s.getUntil(";", 7), "value");
    EXPECT_EQ(s.getUntil("#"), "name = value; x");
    EXPECT_EQ(s.getInterval(0, 3), "name");
    EXPECT_EQ(s.getInterval(7, 100), "value; x");
    EXPECT_EQ(s.getInterval(5, 2), "");
    Str r("a.b.c");
    Str::strReplace(r, ".", "::");
    EXPECT_EQ(r, "a::b::c");
    Str up("MiXeD");
    up.toLower();
    EXPECT_EQ(up, "mixed");
}

TEST(BasertStr, OrderIsStrictAndAgreesWithEquality) {
    // The vector is in ascending order, so a strict order means v[i] < v[j] exactly when i < j,
    // and equality holds only on the diagonal; the basic_type references check that the
    // comparisons reached through the base type agree.
    std::vector<Str> v{Str(), Str(""), Str("a"), Str("ab"), Str("b")};
    for (std::size_t i = 0; i < v.size(); ++i) {
        for (std::size_t j = 0; j < v.size(); ++j) {
            EXPECT_EQ(v[i] < v[j], i < j) << i << " " << j;
            EXPECT_EQ(v[i] == v[j], i == j) << i << " " << j;
            const basic_type& a = v[i];
            const basic_type& b = v[j];
            EXPECT_EQ(a < b, i < j);
            EXPECT_EQ(a == b, i == j);
        }
    }
}

TEST(BasertNumbers, NullValuesAndText) {
    EXPECT_TRUE(Int().IsNull());
    // A null Int converts to INT_MIN and a null Double to the most negative finite double.
    EXPECT_EQ(int(Int()), -2147483648);
    EXPECT_TRUE(Int64().IsNull());
    EXPECT_TRUE(Double().IsNull());
    EXPECT_EQ(double(Double()), -1.7976931348623157e308);
    EXPECT_EQ(Int(42).getstr(), "42");
    EXPECT_EQ(Int64(-9000000000LL).getstr(), "-9000000000");
    EXPECT_EQ(Double(2.25).getstr(), "2.25");
    EXPECT_EQ(Int().getstr(), "NULL");
    EXPECT_EQ(Int(4).GetSize(), 4u);
    EXPECT_EQ(Int64(4).GetSize(), 8u);
    // Leading spaces are skipped and parsing stops at the first non-digit; text with no digits
    // gives 0.
    EXPECT_EQ(Int64::atoint64_t("  -123456789012x"), -123456789012LL);
    EXPECT_EQ(Int64::atoint64_t("abc"), 0);
}

TEST(BasertNumbers, ArithmeticAndNullPropagation) {
    Int a(7);
    a += 3;
    EXPECT_EQ(int(a), 10);
    a *= Int(2);
    EXPECT_EQ(int(a), 20);
    EXPECT_EQ(int(a++), 20);
    EXPECT_EQ(int(a), 21);
    EXPECT_EQ(int(-a), -21);
    // A null operand makes the result null, incrementing a null stays null, and division by zero
    // throws AException instead of trapping.
    EXPECT_TRUE((a + Int()).IsNull());
    Int n;
    ++n;
    EXPECT_TRUE(n.IsNull());
    EXPECT_THROW(a / 0, AException);
    Int64 b(5);
    b -= 7;
    EXPECT_EQ((long long)b, -2);
    EXPECT_TRUE((b * Int64()).IsNull());
    EXPECT_THROW(b / 0LL, AException);
    Double d(1.5);
    d *= 2.0;
    EXPECT_EQ(double(d), 3.0);
    EXPECT_TRUE((d - Double()).IsNull());
}

TEST(BasertNumbers, CopyTakesOverOnlyNumbers) {
    Int i(1);
    // copy takes a value only from the same numeric type; copying from a Str leaves 5. Likewise
    // Str::copy from another Str keeps "keep".
    i.copy(Int(5));
    EXPECT_EQ(int(i), 5);
    i.copy(Str("9"));
    EXPECT_EQ(int(i), 5);
    Int64 l;
    l.copy(Int64(77));
    EXPECT_EQ((long long)l, 77);
    EXPECT_FALSE(l.IsNull());
    Double d;
    d.copy(Double(0.5));
    EXPECT_EQ(double(d), 0.5);
    Str s("keep");
    s.copy(Str("other"));
    EXPECT_EQ(s, "keep");
}

TEST(BasertNumbers, OrderIsStrictAndAgreesWithEquality) {
    std::vector<Int64> v{Int64(), Int64(-5), Int64(0), Int64(5)};
    for (std::size_t i = 0; i < v.size(); ++i)
        for (std::size_t j = 0; j < v.size(); ++j) {
            EXPECT_EQ(v[i] < v[j], i < j);
            EXPECT_EQ(v[i] == v[j], i == j);
        }
    // NaN is put last: the ordering must place it above 2.0 and treat it as equal to itself,
    // unlike raw double comparison.
    std::vector<Double> d{Double(), Double(-1.0), Double(2.0), Double(std::nan(""))};
    for (std::size_t i = 0; i < d.size(); ++i)
        for (std::size_t j = 0; j < d.size(); ++j) {
            EXPECT_EQ(d[i] < d[j], i < j);
            EXPECT_EQ(d[i] == d[j], i == j);
        }
    // Values of different types are never equal and are ordered by type code.
    const basic_type& a = Int(1);
    const basic_type& b = Str("1");
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
}

TEST(BasertGuid, TextFormsAndNull) {
    // The two 64-bit halves print as 8-4-4-4-12 hex digits; parsing also accepts uppercase and the
    // 32 digits without dashes.
    Guid g(0x0123456789abcdefULL, 0xfedcba9876543210ULL);
    EXPECT_EQ(g.getstr(), "01234567-89ab-cdef-fedc-ba9876543210");
    EXPECT_EQ(Guid("01234567-89AB-cdef-fedc-ba9876543210"), g);
    EXPECT_EQ(Guid("0123456789abcdeffedcba9876543210"), g);
    EXPECT_EQ(g.length(), 16u);
    const char* bad[] = {"", "0123", "01234567-89ab-cdef-fedc-ba987654321g", "01234567x89ab-cdef-fedc-ba9876543210",
                         nullptr};
    // Empty, short, non-hex or misplaced-separator text and nullptr all give a null Guid of length
    // 0.
    for (const char* t : bad) {
        Guid b(t);
        EXPECT_TRUE(b.IsNull()) << (t ? t : "(null)");
        EXPECT_EQ(b.length(), 0u);
    }
    Guid n;
    EXPECT_TRUE(n.IsNull());
    EXPECT_TRUE(n.getstr().IsNull());
    EXPECT_TRUE(n == Guid());
    EXPECT_TRUE(n < g);
    EXPECT_FALSE(g < n);
    // Ordering compares the first half and, only when it ties, the second.
    EXPECT_TRUE(Guid(0, 1) < Guid(0, 2));
    EXPECT_TRUE(Guid(0, 0xff) < Guid(1, 0));
}

TEST(BasertBlob, LayoutAndCopies) {
    const unsigned char bytes[4] = {1, 0, 2, 3};
    // The buffer holds a 2-byte length and then the payload; GetSize reports only the payload. A
    // Blob given only a size is not null but has size 0, and a copy gets its own buffer.
    Blob b(4, bytes);
    unsigned short len;
    std::memcpy(&len, b.voidptr(), 2);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(std::memcmp(static_cast<unsigned char*>(b.voidptr()) + 2, bytes, 4), 0);
    EXPECT_EQ(b.GetSize(), 4u);
    EXPECT_EQ(b.getstr(), "BLOB");
    Blob empty(8);
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(empty.GetSize(), 0u);
    Blob c(b);
    EXPECT_EQ(c, b);
    EXPECT_NE(c.voidptr(), b.voidptr());
    EXPECT_TRUE(Blob().IsNull());
    EXPECT_TRUE(Blob() < b);
}

TEST(BasertRealBlob, OwnsCopiesAndKeepsNulBytes) {
    const char bytes[5] = {'a', '\0', 'b', '\0', 'c'};
    // A third argument of 1 copies the bytes and 0 refers to the caller's array. getstr stops at
    // the first NUL, giving "a". A copying RealBlob from nullptr is zero-filled.
    RealBlob r(5, bytes, 1);
    EXPECT_EQ(r.GetSize(), 5u);
    EXPECT_NE(r.voidptr(), static_cast<const void*>(bytes));
    EXPECT_EQ(std::memcmp(r.voidptr(), bytes, 5), 0);
    EXPECT_EQ(r.getstr(), "a");
    RealBlob c(r);
    EXPECT_EQ(c, r);
    c = RealBlob(2, "xy", 1);
    EXPECT_NE(c, r);
    RealBlob ref(5, bytes, 0);
    EXPECT_EQ(ref.voidptr(), static_cast<const void*>(bytes));
    RealBlob zeroed(3, nullptr, 1);
    EXPECT_EQ(static_cast<unsigned char*>(zeroed.voidptr())[2], 0);
    r.SetNull();
    EXPECT_TRUE(r.IsNull());
    EXPECT_EQ(r.GetSize(), 0u);
    EXPECT_TRUE(r < c);
}

TEST(BasertAException, TextCodeAndAppending) {
    AException a("plain");
    EXPECT_EQ(a.code(), 0);
    EXPECT_STREQ(a.what(), "plain");
    // The numeric code stays separate from the message, and << appends to the message that what()
    // returns, also through std::exception.
    AException b(102, Str("DB Error "));
    b << 1146 << " (" << Str("x") << ")";
    EXPECT_EQ(b.code(), 102);
    EXPECT_STREQ(b.what(), "DB Error 1146 (x)");
    const std::exception& e = b;
    EXPECT_STREQ(e.what(), "DB Error 1146 (x)");
}

namespace {
// A listening socket on a free loopback port.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // sin_port is left zero so that bind lets the kernel pick a free port, which getsockname
        // then reads back.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 4);
        socklen_t l = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
        port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
};
}  // namespace

TEST(BasertSocket, ReadsWhatThePeerSendsAndDoesNotBlockOnSilence) {
    Listener l;
    IO::TcpSocket s("127.0.0.1", l.port);
    int peer = ::accept(l.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    char buf[4];
    IO::Select<IO::TcpSocket> wait(s, 1, 50);
    while (wait() == 1) {
    }
    EXPECT_EQ(s.read(buf, 1), 0);  // nothing sent yet
    // Until the peer writes, read gives 0 instead of blocking; after this single byte it returns
    // it.
    ASSERT_EQ(::write(peer, "!", 1), 1);
    while (wait() == 1) {
    }
    EXPECT_EQ(s.read(buf, 1), 1);
    EXPECT_EQ(buf[0], '!');
    ::close(peer);
}

TEST(BasertSocket, RefusedConnectionThrowsWithTheSystemText) {
    int port;
    {
        // The Listener closes its socket at the end of this block, so the port is free and the
        // connection is refused.
        Listener l;
        port = l.port;
    }
    try {
        IO::TcpSocket s("127.0.0.1", port);
        ADD_FAILURE() << "connected to a closed port";
    } catch (const IO::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Connection refused"), std::string::npos) << e.what();
    }
    // A name under the reserved .invalid domain never resolves, so construction must throw
    // IO::Exception.
    EXPECT_THROW(IO::TcpSocket("host.invalid", 1), IO::Exception);
}
