#ifndef SQLREL_BENCH_BENCHRECORD_H
#define SQLREL_BENCH_BENCHRECORD_H

// The record of the benchmark tables (id, grp, price, total, label, at) as field values and
// attributes, for a plain domain and for a cache class alike; the record of the text table.

#include <string>

#include "BenchSupport.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ASVStr.h"

namespace bench {

// The columns; id carries the key flag when `keyed`. The owner calls Declare(*this) once it
// is constructed.
class BenchColumns {
  public:
    explicit BenchColumns(bool keyed);
    BenchColumns(const BenchColumns&) = delete;
    BenchColumns& operator=(const BenchColumns&) = delete;

    void Declare(ASDomain& domain);
    // Puts the row's values into the field values.
    void Set(const Row& row);
    // Adds the field values to the checksum as Checksum::AddRow does.
    void AddTo(Checksum& sum) const;

    ASInt id, grp;
    ASDouble price;
    ASInt64 total;
    ASVStr label{kLabelSize};
    ASTime at{0};
    ASAttribute aId, aGrp{Str("grp")}, aPrice{Str("price")}, aTotal{Str("total")}, aLabel{Str("label")},
        aAt{Str("at")};
};

class BenchRecord : public ASDomain, public BenchColumns {
  public:
    BenchRecord(const std::string& table, bool keyed);
};

// The record of the text table (t1, t2, t3, t4: TEXT, utf8mb4) as sqlrel-gen writes it: an
// ASVStr with room for a TEXT column's 65535 bytes each.
class BenchText : public ASDomain {
  public:
    explicit BenchText(const std::string& table) : ASDomain(Str(table), Str("BenchText")) {
        AddColumn(aT1, t1);
        AddColumn(aT2, t2);
        AddColumn(aT3, t3);
        AddColumn(aT4, t4);
    }

    ASVStr t1{65535};  // text
    ASVStr t2{65535};  // text
    ASVStr t3{65535};  // text
    ASVStr t4{65535};  // text
    ASAttribute aT1{Str("t1"), Str("T1"), 0, 0};
    ASAttribute aT2{Str("t2"), Str("T2"), 0, 0};
    ASAttribute aT3{Str("t3"), Str("T3"), 0, 0};
    ASAttribute aT4{Str("t4"), Str("T4"), 0, 0};
};

}  // namespace bench

#endif
