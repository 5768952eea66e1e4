/*
 * Moves the six benchmark values between plain rows, sqlrel field values and checksums. The
 * constructor gives only id the key flag. Declare pairs each field with its attribute on a domain
 * in the order id, grp, price, total, label, at. Set copies a Row in, turning a NULL total into
 * SetNull and a NULL label into a null pointer, and AddTo feeds the fields to AddRow in the same
 * order. BenchRecord's domain base is constructed first, so its constructor can declare the
 * columns on itself.
 */
#include "BenchRecord.h"

#include "basert/Double.h"
#include "basert/Int.h"
#include "basert/Int64.h"

namespace bench {

BenchColumns::BenchColumns(bool keyed) : aId(Str("id"), Str("id"), 0, keyed ? ASAttribute::Key : 0) {}

void BenchColumns::Declare(ASDomain& domain) {
    domain.AddColumn(aId, id);
    domain.AddColumn(aGrp, grp);
    domain.AddColumn(aPrice, price);
    domain.AddColumn(aTotal, total);
    domain.AddColumn(aLabel, label);
    domain.AddColumn(aAt, at);
}

void BenchColumns::Set(const Row& row) {
    id = Int(row.id);
    grp = Int(row.grp);
    price = Double(row.price);
    if (row.totalNull) {
        total.SetNull();
    } else {
        total = Int64(row.total);
    }
    if (row.labelNull) {
        label = static_cast<const char*>(nullptr);
    } else {
        label = row.label.c_str();
    }
    at = Int(row.at);
}

void BenchColumns::AddTo(Checksum& sum) const {
    sum.AddRow(int(id), int(grp), double(price), total.IsNull(), (long long)total,
               label.IsNull() ? nullptr : label.str(), int(at));
}

BenchRecord::BenchRecord(const std::string& table, bool keyed)
    : ASDomain(Str(table), Str("")), BenchColumns(keyed) {
    Declare(*this);
}

}  // namespace bench
