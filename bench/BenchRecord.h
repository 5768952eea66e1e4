#ifndef SQLREL_BENCH_BENCHRECORD_H
#define SQLREL_BENCH_BENCHRECORD_H

// The record of the benchmark tables (id, grp, price, total, label, at) as field values and
// attributes, for a plain domain and for a cache class alike.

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

}  // namespace bench

#endif
