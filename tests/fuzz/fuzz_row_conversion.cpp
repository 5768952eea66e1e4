// Row conversion of ASSession's row fetch and of a cursor, driven by fuzzed column texts and
// lengths in a fake row of exactly the result's columns (the client library is not under
// test). Either reader gives values or an AException, never a crash or a read past a column
// or the row; when both read a row, they give every field the same value.
//
// Input: a first byte whose low four bits give the result's column count (the domain below
// has 11 attributes), then per column a byte (0xff: NULL, else the length modulo 64) and that
// many bytes; missing bytes make the column shorter.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <mysql.h>

#include "FuzzCheck.h"
#include "basert/AException.h"
#include "basert/RealBlob.h"
#include "basert/Str.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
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

// One field value of every kind a row converts into.
class Everything : public ASDomain {
  public:
    Everything() : ASDomain(Str("everything"), Str("")) {
        AddColumn(aI, i);
        AddColumn(aT, t);
        AddColumn(aD, d);
        AddColumn(aM, m);
        AddColumn(aW, w);
        AddColumn(aG, g);
        AddColumn(aS, s);
        AddColumn(aV, v);
        AddColumn(aB, b);
        AddColumn(aShape, shape);
        AddColumn(aR, r);
    }
    ASInt i;
    ASTime t{0};
    ASDouble d;
    ASDCurrency m;
    ASInt64 w;
    ASGuid g;
    ASStr s{5};
    ASVStr v{7};
    ASBlob b{9};
    // Room for any column of the input (at most 63 bytes): the two readers see a geometry in
    // different forms (the session without the SRID the cursor skips), so a room between
    // would refuse it in one and not in the other.
    ASGeometry shape{64};
    ASRealBlob r{0};
    ASAttribute aI{Str("i")}, aT{Str("t")}, aD{Str("d")}, aM{Str("m")}, aW{Str("w")}, aG{Str("g")},
        aS{Str("s")}, aV{Str("v")}, aB{Str("b")}, aShape{Str("shape")}, aR{Str("r")};
};

bool SameDouble(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool SameBytes(const ASData& a, const ASData& b, std::size_t n) {
    return std::memcmp(a.voidptr(), b.voidptr(), n) == 0;
}

void RequireAlike(const Everything& f, const Everything& c) {
    FUZZ_REQUIRE(static_cast<int>(f.i) == static_cast<int>(c.i));
    FUZZ_REQUIRE(static_cast<int>(f.t) == static_cast<int>(c.t));
    FUZZ_REQUIRE(SameDouble(f.d, c.d) && SameDouble(f.m, c.m));
    FUZZ_REQUIRE(f.w.IsNull() == c.w.IsNull() && static_cast<long long>(f.w) == static_cast<long long>(c.w));
    FUZZ_REQUIRE(f.g.IsNull() == c.g.IsNull() && SameBytes(f.g, c.g, 16));
    FUZZ_REQUIRE(f.s.IsNull() == c.s.IsNull() && std::strcmp(f.s.str(), c.s.str()) == 0);
    FUZZ_REQUIRE(f.v.IsNull() == c.v.IsNull() && std::strcmp(f.v.str(), c.v.str()) == 0);
    FUZZ_REQUIRE(f.b.IsNull() == c.b.IsNull() && f.b == c.b);
    FUZZ_REQUIRE(f.r.IsNull() == c.r.IsNull() && (f.r.IsNull() || static_cast<const RealBlob&>(f.r) ==
                                                                  static_cast<const RealBlob&>(c.r)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t fields = data[0] & 0x0f;
    std::size_t at = 1;
    // Each column in its own block of exactly its bytes and a NUL, so that a read past it is
    // caught; the row array holds exactly the result's columns.
    std::vector<std::unique_ptr<char[]>> blocks;
    std::unique_ptr<char*[]> row(new char*[fields ? fields : 1]);
    std::unique_ptr<unsigned long[]> lengths(new unsigned long[fields ? fields : 1]);
    for (std::size_t j = 0; j < fields; ++j) {
        const std::uint8_t head = at < size ? data[at++] : 0xff;
        if (head == 0xff) {
            row[j] = nullptr;
            lengths[j] = 0;
            continue;
        }
        std::size_t n = head % 64;
        if (n > size - at) n = size - at;
        blocks.emplace_back(new char[n + 1]);
        std::memcpy(blocks.back().get(), data + at, n);
        blocks.back()[n] = '\0';
        at += n;
        row[j] = blocks.back().get();
        lengths[j] = n;
    }

    Everything fetched, cursored;
    bool fetchRead = false, cursorRead = false;
    try {
        ASSession::StoreRow(fetched, row.get(), lengths.get(), fields);
        fetchRead = true;
    } catch (const AException&) {
    }
    try {
        ASCursor cursor(nullptr);
        for (ASAttribute* a : cursored) cursor.Project() << *a;
        cursor.LoadRows({row.get()}, {lengths.get()}, fields);
        FUZZ_REQUIRE(cursor.Fetch(0) == 1);
        cursorRead = true;
    } catch (const AException&) {
    }
    // The row fetch refuses a result with fewer columns than the domain; the cursor loads the
    // columns there are. With every column there, both read or both refuse.
    if (fields >= fetched.size()) FUZZ_REQUIRE(fetchRead == cursorRead);
    if (fetchRead && cursorRead) RequireAlike(fetched, cursored);
    return 0;
}
