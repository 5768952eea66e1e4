#include "sqlrel/query/ASCursor.h"
#include "sqlrel/types/ASGeometry.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "basert/AException.h"
#include "basert/Double.h"
#include "basert/Int64.h"
#include "basert/RealBlob.h"
#include "sqlrel/expr/ASOrder.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASData.h"
#include "sqlrel/types/ASGuid.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASRealBlob.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASVStr.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ColumnText.h"
#include "sqlrel/types/TypeCodes.h"

namespace {

// Value kinds (GetType() of the field value) and how a cursor stores each.
enum Kind {
    kNone = 0,  // no field value, or one the cursor cannot load: the cell stays unused
    kInteger = ASTypeCode::Int,
    kDouble = ASTypeCode::Double,
    kBuffer = ASTypeCode::Blob,
    kText = ASTypeCode::Text,
    kLargeObject = ASTypeCode::RealBlob,
    kWide = ASTypeCode::Int64,
    kCurrency = ASTypeCode::Currency,
    kIdentifier = ASTypeCode::Guid,
};

const int kCellSize = static_cast<int>(sizeof(UU));
// A column described by Statement whose length exceeds this (the larger text and binary
// types) is sized by the longest value of the result instead: a row slot of its full length
// per row could never be allocated.
const unsigned long kLargestDescribedColumn = 65535;

const char kEmptyText[] = "";
// Bounds of one growth of the row buffer while rows arrive. A large block grows where it is,
// so a small step costs little; the pages of a step are put in place at once, and a small one
// is still in the cache when the rows are written and leaves little unused at the end.
const long long kLeastGrowth = 64 * 1024;
const long long kMostGrowth = 256 * 1024;

// Asks for the memory at p ahead of its use.
inline void Prefetch(const void* p) {
    __builtin_prefetch(p);
}

// The domain Statement describes a result with. It owns the attributes and field values it
// is built from.
class StatementDomain : public ASDomain {
  public:
    StatementDomain() : ASDomain(Str("Table"), Str("")) {}

    void AddColumn(const MYSQL_FIELD& field) {
        Str name(field.name);
        auto attribute = std::make_unique<ASAttribute>(name, name, 0, 0);
        std::unique_ptr<ASData> value;
        switch (field.type) {
            case MYSQL_TYPE_LONG:
                // An unsigned INT's values above 2147483647 need the 64-bit value.
                if (field.flags & UNSIGNED_FLAG) {
                    value = std::make_unique<ASInt64>();
                } else {
                    value = std::make_unique<ASInt>();
                }
                break;
            case MYSQL_TYPE_LONGLONG:
                // A BIGINT's values do not fit an ASInt, which refuses them.
                value = std::make_unique<ASInt64>();
                break;
            case MYSQL_TYPE_SHORT:
            case MYSQL_TYPE_INT24:
                value = std::make_unique<ASInt>();
                break;
            default: {
                // The longest value of the stored result may exceed the described length (a
                // double's text, say), and a value longer than its field value is refused.
                unsigned long length = std::max(field.length, field.max_length);
                if (length > kLargestDescribedColumn) length = std::max(field.max_length, 1UL);
                value = std::make_unique<ASStr>(static_cast<unsigned int>(length));
                break;
            }
        }
        attribute->Register(value.get(), this);
        value->Bind(attribute.get());
        push_back(attribute.get());
        values_.push_back(std::move(value));
        attributes_.push_back(std::move(attribute));
    }

  private:
    std::vector<std::unique_ptr<ASData> > values_;
    std::vector<std::unique_ptr<ASAttribute> > attributes_;
};

}  // namespace

ASCursor::ASCursor(ASSession* session) : session_(session) {}

ASCursor::~ASCursor() {
    Close();
    delete ownedDomain_;
}

void ASCursor::RequireSession() const {
    if (!session_) throw AException("There is no session for cursor. ");
}

void ASCursor::SetOwnedDomain(ASDomain* domain) {
    if (ownedDomain_ && ownedDomain_ != domain) {
        // Its attributes must not stay projected once they are gone.
        ASProject::AttributeList& projected = project_.Attributes();
        for (ASAttribute* a : *ownedDomain_) projected.remove(a);
        delete ownedDomain_;
    }
    ownedDomain_ = domain;
}

MapBuffer* ASCursor::Detach() {
    // The texts and large objects of the rows are the buffer's: they go with it.
    MapBuffer* b = buffer_.release();
    Close();
    return b;
}

void ASCursor::Order(const ASOrder& order) {
    if (!orderList_.IsEmpty()) orderList_ << ", ";
    orderList_ << order.Query();
}

ASCursor& ASCursor::Limit(unsigned count, unsigned offset) {
    Str limit(" LIMIT ");
    limit << count;
    if (offset != 0) limit << " OFFSET " << offset;
    limit_ = std::move(limit);
    return *this;
}

void ASCursor::AddSetOperation(const char* op, const ASFilter& f) {
    RequireSession();
    f.Project().setKW(session_->getKWPrefix(), session_->getKWSuffix());
    f.GroupBy().setKW(session_->getKWPrefix(), session_->getKWSuffix());
    Str text = f.Query();
    setOperations_ << op << text;
}

void ASCursor::Union(const ASFilter& f) {
    AddSetOperation(" UNION ", f);
}

void ASCursor::UnionAll(const ASFilter& f) {
    AddSetOperation(" UNION ALL ", f);
}

void ASCursor::Intersect(const ASFilter& f) {
    AddSetOperation(" INTERSECT ", f);
}

void ASCursor::Minus(const ASFilter& f) {
    AddSetOperation(" MINUS ", f);
}

void ASCursor::SetKeywords() const {
    RequireSession();
    project_.setKW(session_->getKWPrefix(), session_->getKWSuffix());
    groupBy_.setKW(session_->getKWPrefix(), session_->getKWSuffix());
}

Str ASCursor::Query() const {
    RequireSession();
    if (!statement_.IsEmpty()) return statement_;
    SetKeywords();
    Str q = ASFilter::Query();
    q << setOperations_;
    if (!orderList_.IsEmpty()) q << " ORDER BY " << orderList_;
    q << limit_;
    return q;
}

Str ASCursor::SimpleQuery() const {
    RequireSession();
    if (!statement_.IsEmpty()) return statement_;
    SetKeywords();
    Str q("(");
    q << ASFilter::Query() << setOperations_ << ")";
    return q;
}

int ASCursor::Statement(Str& text) {
    RequireSession();
    // The loaded rows stay those of the statement that made them, and nothing is sent that
    // could not be loaded or would be left behind to run at the next open.
    if (buffer_) throw AException("The cursor is already open in ASCursor::Statement(). ");
    statement_ = text;
    // Whether rows come back is the server's answer: until its result set is taken, a
    // statement that has one reports -1 affected rows.
    const std::int64_t affected = session_->Execute(statement_);
    if (affected >= 0) return static_cast<int>(affected);

    ASResult result(session_->FetchMultiple());
    auto domain = std::make_unique<StatementDomain>();
    const unsigned int count = mysql_num_fields(result.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(result.get());
    for (unsigned int i = 0; i < count; ++i) domain->AddColumn(fields[i]);
    // The rows are this result's: the columns of an earlier description, and of a domain the
    // cursor was given, leave the projection (that domain itself stays as it is).
    ASProject::AttributeList& projected = project_.Attributes();
    for (ASDomain* earlier : {statementDomain_.get(), ownedDomain_})
        if (earlier)
            for (ASAttribute* a : *earlier) projected.remove(a);
    statementDomain_ = std::move(domain);
    for (ASAttribute* a : *statementDomain_) projected.push_back(a);
    Load(result.release());
    return rowCount_;
}

void ASCursor::Open(int, int) {
    if (buffer_) return;
    RequireSession();
    Str q = Query();
    session_->ExecuteBuilt(q);
    Load(nullptr);
}

bool ASCursor::BindColumn(Column& c, ASData* v) {
    if (!v) return false;
    Column b = c;
    b.value = v;
    b.target = nullptr;
    b.storage = nullptr;
    b.copyText = false;
    switch (v->GetType()) {
        case kInteger:
            if (v->GetDBType() == ASDBType::Time) {
                b.target = dynamic_cast<ASTime*>(v);
                if (!b.target) return false;
            }
            break;
        case kDouble:
        case kCurrency:
        case kBuffer:
            break;
        case kText:
            b.target = dynamic_cast<ASStr*>(v);
            // A plain ASVStr holds the text and its NUL as they are.
            b.copyText = b.target && typeid(*v) == typeid(ASVStr);
            break;
        case kLargeObject:
            b.target = dynamic_cast<ASRealBlob*>(v);
            break;
        case kWide:
            b.target = dynamic_cast<Int64*>(v);
            break;
        case kIdentifier:
            b.target = dynamic_cast<ASGuid*>(v);
            break;
        default:
            return false;
    }
    const bool typed = v->GetType() == kInteger || v->GetType() == kDouble || v->GetType() == kCurrency ||
                       v->GetType() == kBuffer;
    if (!typed && !b.target) return false;
    // A number's and an identifier's bytes stay where they are for the value's life.
    if (v->GetType() != kText && v->GetType() != kLargeObject && v->GetType() != kBuffer)
        b.storage = v->voidptr();
    if (b.kind == kNone) {
        b.kind = v->GetType();
        b.dbType = v->GetDBType();
        b.size = v->GetSize();
    } else if (b.kind != v->GetType() || b.dbType != v->GetDBType() ||
               (b.kind == kBuffer && b.size != v->GetSize())) {
        return false;
    }
    // A text is copied only into a value with room for every text the rows can hold.
    b.copyText = b.copyText && v->GetSize() >= b.size;
    c = b;
    return true;
}

void ASCursor::LayOut() {
    // Row layout: a cell per projected attribute, then the row's slots.
    std::vector<Column> columns;
    long long rowBytes = static_cast<long long>(kCellSize) * project_.Attributes().size();
    for (const ASSimpleAttribute* a : project_.Attributes()) {
        Column c;
        if (!BindColumn(c, a->Data())) c = Column();
        if ((c.kind == kText && c.size <= kLongestRowText) || c.kind == kIdentifier) {
            c.slot = static_cast<int>(std::min<long long>(rowBytes, INT_MAX));
            rowBytes += static_cast<long long>(c.size) + 1;
        } else if (c.kind == kBuffer) {
            c.slot = static_cast<int>(std::min<long long>(rowBytes, INT_MAX));
            rowBytes += static_cast<long long>(c.size) + 2;
        }
        columns.push_back(c);
    }
    const long long cells = (rowBytes + kCellSize - 1) / kCellSize;
    if (cells * kCellSize > INT_MAX) throw AException(MapBuffer::kNoMemory);

    buffer_ = std::make_unique<MapBuffer>();
    rows_ = nullptr;
    rowCount_ = 0;
    cellsPerRow_ = static_cast<int>(cells);
    columns_.swap(columns);
}

int ASCursor::ReserveRows(std::size_t fields, unsigned long long n) {
    // Attributes beyond the result's columns have nothing to load: their cells stay unused.
    for (std::size_t j = fields; j < columns_.size(); ++j) columns_[j].kind = kNone;
    const long long rowBytes = static_cast<long long>(cellsPerRow_) * kCellSize;
    const long long limit = rowBytes > 0 ? INT_MAX / rowBytes : INT_MAX;
    if (n > static_cast<unsigned long long>(limit)) throw AException(MapBuffer::kNoMemory);
    const int rows = static_cast<int>(n);
    rows_ = static_cast<UU*>(buffer_->Get(rows * cellsPerRow_ * kCellSize));
    return rows;
}

void ASCursor::Load(MYSQL_RES* given) {
    ASResult result(given);
    LayOut();
    try {
        // Rows are converted as they arrive, unless the caller took the whole result first.
        const bool stored = result != nullptr;
        if (!stored) result.reset(session_->StreamResult());
        const std::size_t fields = mysql_num_fields(result.get());
        // A stored result's rows are counted, so its block is sized once.
        ReserveRows(fields, stored ? mysql_num_rows(result.get()) : 0);

        const long long rowBytes = static_cast<long long>(cellsPerRow_) * kCellSize;
        const long long maxRows = rowBytes > 0 ? INT_MAX / rowBytes : INT_MAX;
        long long capacity = rowBytes > 0 ? buffer_->Capacity() / rowBytes : 0;
        int staleRows = 0;  // rows written into the block before it last moved
        int filled = 0;
        while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
            if (rowBytes > 0 && filled == capacity) {
                if (filled >= maxRows) throw AException(MapBuffer::kNoMemory);
                // A quarter more each time, within bounds: few moves of a large block, little
                // room left over at the end.
                const long long step = std::min(std::max(filled / 4LL, kLeastGrowth / rowBytes + 1),
                                                kMostGrowth / rowBytes + 1);
                const UU* before = rows_;
                rows_ = static_cast<UU*>(
                    buffer_->Get(static_cast<int>(std::min(maxRows, filled + step) * rowBytes)));
                capacity = buffer_->Capacity() / rowBytes;
                if (rows_ != before) staleRows = filled;
            }
            FillRow(rows_ + static_cast<std::ptrdiff_t>(filled) * cellsPerRow_, row,
                    mysql_fetch_lengths(result.get()), fields);
            ++filled;
        }
        if (!stored) session_->CheckStreamEnd();
        FinishLoad(filled, staleRows);
        result.reset();
        rowCount_ = filled;
    } catch (...) {
        // Freeing a streamed result (on the way out) reads and discards its remaining rows, so
        // the connection is free for the next statement.
        Close();
        throw;
    }
}

void ASCursor::FinishLoad(int rows, int stale) {
    const long long rowBytes = static_cast<long long>(cellsPerRow_) * kCellSize;
    const UU* written = rows_;
    rows_ = static_cast<UU*>(buffer_->Fit(static_cast<int>(rows * rowBytes)));
    if (rows_ != written) stale = rows;

    bool any = false;
    for (const Column& c : columns_) any = any || (c.kind != kNone && c.slot >= 0);
    if (!any) return;
    for (int r = 0; r < stale; ++r) {
        UU* cells = rows_ + static_cast<std::ptrdiff_t>(r) * cellsPerRow_;
        char* rowStart = reinterpret_cast<char*>(cells);
        for (std::size_t j = 0; j < columns_.size(); ++j) {
            const Column& c = columns_[j];
            if (c.kind != kNone && c.slot >= 0) cells[j].ref.address = rowStart + c.slot;
        }
    }
}

void ASCursor::LoadRows(const std::vector<MYSQL_ROW>& rows, const std::vector<const unsigned long*>& lengths,
                        std::size_t fields) {
    if (lengths.size() != rows.size()) throw AException("A row without its lengths in ASCursor::LoadRows(). ");
    Close();
    LayOut();
    try {
        const int count = ReserveRows(fields, rows.size());
        for (int r = 0; r < count; ++r)
            FillRow(rows_ + static_cast<std::ptrdiff_t>(r) * cellsPerRow_, rows[r], lengths[r], fields);
        FinishLoad(count, 0);
        rowCount_ = count;
    } catch (...) {
        Close();
        throw;
    }
}

// Converts one row into its cells, its slots and the text area. The slot addresses point into
// the block as it is now; FinishLoad re-points them when the block has moved since. What the
// text area and the large objects get is the row buffer's at once, so a failure within a row
// leaves nothing behind.
void ASCursor::FillRow(UU* cells, MYSQL_ROW row, const unsigned long* lengths, std::size_t fields) {
    char* rowStart = reinterpret_cast<char*>(cells);

    // The row has only the result's columns: a projected attribute beyond them reads nothing.
    const std::size_t count = std::min(columns_.size(), fields);
    for (std::size_t j = 0; j < count; ++j) {
        const Column& c = columns_[j];
        const char* t = row[j];
        UU& cell = cells[j];
        switch (c.kind) {
            case kInteger:
                cell.word = c.dbType == ASDBType::Time ? ColumnText::ToTime(t, *c.value)
                                                       : ColumnText::ToInt(t, *c.value);
                break;
            case kDouble:
                cell.real = ColumnText::ToDouble(t, *c.value);
                break;
            case kCurrency:
                cell.currency.value = ColumnText::ToDouble(t, *c.value);
                cell.currency.tail.text = kEmptyText;
                uu_detail::SetMarker(cell.currency.tail);
                break;
            case kLargeObject:
                cell.blob = t ? buffer_->Adopt(std::make_unique<RealBlob>(
                                    static_cast<unsigned int>(lengths[j]), t, RealBlob::Copy))
                              : nullptr;
                break;
            case kWide: {
                long long value = 0;
                cell.wide.null = ColumnText::ToInt64(t, *c.value, value) ? 0 : 1;
                cell.wide.value = value;
                break;
            }
            case kIdentifier: {
                unsigned char* slot = reinterpret_cast<unsigned char*>(rowStart + c.slot);
                cell.ref.word = ColumnText::ToGuid(t, t ? lengths[j] : 0, slot) ? 16 : 0;
                cell.ref.address = slot;
                break;
            }
            case kText: {
                if (!t) {
                    // A NULL is an empty text, in its slot (of room + 1 bytes, so also when
                    // the room is 0) and in the text area.
                    char* slot = c.slot >= 0 ? rowStart + c.slot : buffer_->AddText(1);
                    std::memset(slot, 0, c.slot >= 0 ? std::size_t(c.size) + 1 : 1);
                    cell.ref.word = 0;
                    cell.ref.address = slot;
                    break;
                }
                // A value longer than the field's room is an error.
                const unsigned long length = lengths[j];
                if (length > c.size) ColumnText::RequireRoom(*c.value, length, c.size);
                // The text up to its first NUL. A value shorter than the room ends at its
                // length (the client library ends every value with a NUL), so only those bytes
                // are searched; one of exactly the room's length is read as any text is.
                const std::size_t len =
                    length < c.size ? strnlen(t, length) : Str::WholeCharacterLength(t, c.size);
                char* slot = c.slot >= 0 ? rowStart + c.slot : buffer_->AddText(len + 1);
                std::memcpy(slot, t, len);
                slot[len] = '\0';
                cell.ref.word = static_cast<std::int32_t>(len) + 1;
                cell.ref.address = slot;
                break;
            }
            case kBuffer: {
                unsigned char* slot = reinterpret_cast<unsigned char*>(rowStart + c.slot);
                cell.ref.address = slot;
                if (!t) {
                    std::memset(slot, 0, std::size_t(c.size) + 2);
                    cell.ref.word = 0;
                    break;
                }
                if (c.dbType == ASDBType::Geometry) {
                    // The column is the server's internal form: a 4-byte SRID, then the
                    // well-known binary.
                    const unsigned long kSrid = 4;
                    cell.ref.word =
                        lengths[j] > kSrid &&
                                ColumnText::StoreGeometry(*c.value, slot, c.size,
                                                          reinterpret_cast<const unsigned char*>(t) + kSrid,
                                                          lengths[j] - kSrid)
                            ? 1
                            : 0;
                    if (!cell.ref.word) std::memset(slot, 0, std::size_t(c.size) + 2);
                } else {
                    const std::uint16_t len = ColumnText::BlobLength(*c.value, lengths[j], c.size);
                    std::memcpy(slot, &len, 2);
                    std::memcpy(slot + 2, t, len);
                    std::memset(slot + 2 + len, 0, c.size - len);
                    cell.ref.word = 1;
                }
                break;
            }
            default:
                break;
        }
    }
}

void ASCursor::Close() {
    buffer_.reset();
    rows_ = nullptr;
    rowCount_ = 0;
    columns_.clear();
}

int ASCursor::Fetch(int row) {
    if (!buffer_) Open(0, 0);
    position_ = row;
    if (row < 0 || row >= rowCount_) return 0;

    const UU* cells = rows_ + static_cast<std::ptrdiff_t>(row) * cellsPerRow_;
    // Rows are mostly read in order: the cells two rows on, and below the texts of the next
    // row, are asked for now, so that they are at hand when read.
    const UU* next = row + 1 < rowCount_ ? cells + cellsPerRow_ : nullptr;
    if (row + 2 < rowCount_) {
        const char* ahead = reinterpret_cast<const char*>(next + cellsPerRow_);
        Prefetch(ahead);
        Prefetch(ahead + static_cast<std::ptrdiff_t>(cellsPerRow_) * kCellSize - 1);
    }
    auto a = project_.Attributes().begin();
    const auto end = project_.Attributes().end();
    for (std::size_t j = 0; j < columns_.size() && a != end; ++j, ++a) {
        Column& c = columns_[j];
        if (c.kind == kNone) continue;
        ASData* v = (*a)->Data();
        // An attribute given another value since the cursor opened loads into that value when
        // it is of the same kind, and is skipped otherwise.
        if (v != c.value && !BindColumn(c, v)) continue;
        const UU& cell = cells[j];
        switch (c.kind) {
            case kInteger:
                if (c.dbType == ASDBType::Time) {
                    const int seconds = cell.word;
                    *static_cast<ASTime*>(c.target) = seconds;
                } else {
                    std::memcpy(c.storage, &cell, std::min<unsigned int>(c.size, 4));
                }
                break;
            case kDouble:
            case kCurrency:
                std::memcpy(c.storage, &cell, std::min<unsigned int>(c.size, 8));
                break;
            case kLargeObject:
                if (cell.blob) {
                    *static_cast<ASRealBlob*>(c.target) = *cell.blob;
                } else {
                    v->SetNull();
                }
                break;
            case kWide: {
                Int64* w = static_cast<Int64*>(c.target);
                if (cell.wide.null) {
                    w->SetNull();
                } else {
                    std::memcpy(c.storage, &cell, 8);
                    w->SetNotNull();
                }
                break;
            }
            case kIdentifier:
                if (cell.ref.word == 0) {
                    v->SetNull();
                } else {
                    std::memcpy(c.storage, cell.ref.address, 16);
                    static_cast<ASGuid*>(c.target)->SetNotNull();
                }
                break;
            case kText:
                if (next && c.slot < 0) Prefetch(next[j].ref.address);
                if (c.copyText && cell.ref.word != 0) {
                    // The text and its NUL, whose length the cell holds. The value is a plain
                    // ASVStr (copyText), whose bytes are Str's: no virtual call per cell.
                    ASStr* text = static_cast<ASStr*>(c.target);
                    std::memcpy(text->Str::voidptr(), cell.ref.address,
                                static_cast<std::size_t>(cell.ref.word));
                    text->SetNotNull();
                    break;
                }
                *static_cast<ASStr*>(c.target) = cell.ref.word == 0
                                                     ? static_cast<const char*>(nullptr)
                                                     : static_cast<const char*>(cell.ref.address);
                break;
            case kBuffer:
                if (cell.ref.word == 0) {
                    v->SetNull();
                } else {
                    std::memcpy(v->voidptr(), cell.ref.address, std::size_t(c.size) + 2);
                }
                break;
            default:
                break;
        }
    }
    position_ = row + 1;
    return row + 1;
}

int ASCursor::Fetch() {
    return Fetch(position_);
}

int ASCursor::Fetch(ASDomain& domain) {
    if (!buffer_) {
        // A cursor opened before (and detached since) has the domain's attributes already.
        const ASProject::AttributeList& projected = project_.Attributes();
        for (ASAttribute* a : domain)
            if (std::find(projected.begin(), projected.end(), a) == projected.end()) project_ << *a;
        position_ = 0;
    }
    return Fetch();
}

int ASCursor::FetchSingle() {
    RequireSession();
    Query();
    const int r = Fetch();
    rowCount_ = r;
    return r;
}

int ASCursor::GetAmount() {
    if (!buffer_) Open(0, 0);
    return rowCount_;
}

ASCursor& ASCursor::Reset() {
    if (!buffer_) Open(0, 0);
    position_ = 0;
    return *this;
}

UU* ASCursor::GetUURecord(int row) {
    if (!rows_ || row < 0 || row >= rowCount_) return nullptr;
    return rows_ + static_cast<std::ptrdiff_t>(row) * cellsPerRow_;
}
