// Record statements of a session: rendering SELECT, INSERT, UPDATE, DELETE and archive
// statements for one record of a domain, and storing a fetched row into its field values.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "basert/AException.h"
#include "basert/Double.h"
#include "basert/Guid.h"
#include "basert/Int64.h"
#include "basert/RealBlob.h"
#include "sqlrel/expr/Literal.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/schema/Identifier.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/session/SessionState.h"
#include "sqlrel/types/ASData.h"
#include "sqlrel/types/ASGeometry.h"
#include "sqlrel/types/ASGuid.h"
#include "sqlrel/types/ASRealBlob.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ColumnText.h"
#include "sqlrel/types/TypeCodes.h"

namespace {

const int kGeometryHeader = 5;  // byte order and 32-bit type

enum KeyMode { kLiteral = 0, kPlaceholder = 1, kNoSelectCondition = 2 };

}  // namespace

static void Append(std::string& out, const Str& text) {
    out.append(text.str(), text.length());
}

// Room for a record statement of a few columns, so that its text is not grown piece by piece.
static const std::size_t kStatementRoom = 255;

void ASSession::AppendEscaped(std::string& out, const char* bytes, std::size_t n) {
    char* to = EscapeBuffer(n);
    // Escaped for the connection as it is: its character set and whether it reads
    // backslashes literally. Without a connection (reconnection forbidden) the statement
    // cannot be sent either, so the plain form serves.
    const unsigned long len = main_ ? mysql_real_escape_string(main_.get(), to, bytes, static_cast<unsigned long>(n))
                                    : mysql_escape_string(to, bytes, static_cast<unsigned long>(n));
    if (std::memchr(to, '\0', len)) {
        // A NUL left as it is (NO_BACKSLASH_ESCAPES has no escape for it): the statement text
        // ends at its first NUL, so the bytes go as a hexadecimal literal instead.
        static const char digits[] = "0123456789ABCDEF";
        out.reserve(out.size() + 2 * n + 3);
        out += "X'";
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char b = static_cast<unsigned char>(bytes[i]);
            out += digits[b >> 4];
            out += digits[b & 15];
        }
        out += '\'';
        return;
    }
    out += '\'';
    out.append(to, len);
    out += '\'';
}

// The geometry's text for GeomFromText: false for a type without a text form here or without
// the points that type needs (the value is then written as NULL).
static bool GeometryText(const basic_type& value, Str& out) {
    const unsigned char* stored = static_cast<const unsigned char*>(value.voidptr());
    unsigned short length;
    std::memcpy(&length, stored, sizeof length);
    if (length < kGeometryHeader) return false;
    std::uint32_t type;
    std::memcpy(&type, stored + 2 + 1, sizeof type);
    int points = (length - kGeometryHeader) / 16;
    const unsigned char* p = stored + 2 + kGeometryHeader;
    auto coordinate = [&p]() {
        double d;
        std::memcpy(&d, p, sizeof d);
        p += sizeof d;
        return DoubleText(d);
    };
    out = "";
    if (type == 1 && points >= 1) {
        out << "POINT(";
        out << coordinate().c_str() << " ";
        out << coordinate().c_str() << ")";
    } else if (type == 3 && points >= 1) {
        out << "POLYGON((";
        for (int i = 0; i < points; ++i) {
            if (i) out << ",";
            out << coordinate().c_str() << " ";
            out << coordinate().c_str();
        }
        out << "))";
    } else {
        return false;
    }
    return true;
}

void ASSession::FormOf(const ASData& value, ValueForm& form) {
    form.kind = ValueForm::Kind::Null;
    form.bytes = nullptr;
    form.length = 0;
    if (value.IsNull()) return;
    switch (value.GetDBType()) {
        case ASDBType::Str:
        case ASDBType::VStr:
            form.kind = ValueForm::Kind::Escaped;
            form.text = StatementText(value);  // a fixed-width text without its pad blanks
            form.bytes = form.text.str();
            form.length = form.text.length();
            break;
        case ASDBType::RealBlob:
            form.kind = ValueForm::Kind::Escaped;
            form.bytes = static_cast<const char*>(value.voidptr());
            form.length = value.GetSize();
            break;
        case ASDBType::Geometry:
            if (!GeometryText(value, form.text)) return;
            form.kind = ValueForm::Kind::Geometry;
            form.bytes = form.text.str();
            form.length = form.text.length();
            break;
        case ASDBType::Blob: {
            // The stored bytes, not the value's text ("BLOB"), so that the column keeps them.
            const char* stored = static_cast<const char*>(value.voidptr());
            unsigned short length;
            std::memcpy(&length, stored, sizeof length);
            if (length > value.GetSize()) length = static_cast<unsigned short>(value.GetSize());
            form.kind = ValueForm::Kind::Escaped;
            form.bytes = stored + 2;
            form.length = length;
            break;
        }
        default:  // numbers, times and identifiers: their text, which needs no escaping
            form.kind = ValueForm::Kind::Plain;
            form.text = StatementText(value);
            form.bytes = form.text.str();
            form.length = form.text.length();
            break;
    }
}

void ASSession::AppendValue(std::string& out, const ASData& value) {
    ValueForm form;
    FormOf(value, form);
    switch (form.kind) {
        case ValueForm::Kind::Null:
            out += "NULL";
            break;
        case ValueForm::Kind::Escaped:
            AppendEscaped(out, form.bytes, form.length);
            break;
        case ValueForm::Kind::Geometry:
            out += "GeomFromText('";
            out.append(form.bytes, form.length);
            out += "')";
            break;
        case ValueForm::Kind::Plain:
            out += '\'';
            out.append(form.bytes, form.length);
            out += '\'';
            break;
    }
}

// A key value for a condition. A null one has no literal that finds its row (its text reads
// as the key 0, or as an empty text, and reaches another row), so the statement is refused
// before anything is sent.
static void RequireKeyValue(const ASDomain& domain, const ASAttribute& key) {
    if (key.Data()->IsNull())
        throw AException(Str("The key attribute ")
                         << key.Name() << " of domain " << domain.SimpleQuery()
                         << " is null: a record statement finds its row only by a key that has a value. ");
}

void ASSession::AppendKeyCondition(std::string& out, ASDomain& domain, int mode, bool quotePlaceholder) {
    bool first = true;
    for (ASAttribute* a : domain) {
        if (!a->IsKey()) continue;
        if (!first) out += " AND ";
        first = false;
        Identifier::AppendQuoted(out, a->Name(), kwPrefix_, kwSuffix_);
        out += '=';
        if (mode == kLiteral) {
            RequireKeyValue(domain, *a);
            Str text = StatementText(*a->Data());
            AppendEscaped(out, text.str(), text.length());
        } else {
            out += ':';
            if (quotePlaceholder) {
                Identifier::AppendQuoted(out, a->Name(), kwPrefix_, kwSuffix_);
            } else {
                Append(out, a->Name());
            }
        }
    }
}

static bool HasKey(const ASDomain& domain) {
    for (const ASAttribute* a : domain)
        if (a->IsKey()) return true;
    return false;
}

Str ASSession::SelectQuery(ASDomain& domain, int mode) {
    EnsureConnected();  // values are escaped for the connection they will be sent on
    domain.RequireFieldValues();
    std::string q;
    q.reserve(kStatementRoom);
    q += "SELECT ";
    bool first = true;
    for (ASAttribute* a : domain) {
        if (!first) q += ", ";
        first = false;
        if (a->Data()->GetDBType() == ASDBType::Geometry) {
            q += "AsBinary(";
            Identifier::AppendQuoted(q, a->Name(), kwPrefix_, kwSuffix_);
            q += ')';
        } else {
            Identifier::AppendQuoted(q, a->Name(), kwPrefix_, kwSuffix_);
        }
    }
    q += " FROM ";
    Identifier::AppendTable(q, domain.SimpleQuery(), kwPrefix_, kwSuffix_);
    if (mode != kNoSelectCondition && HasKey(domain)) {
        q += " WHERE ";
        AppendKeyCondition(q, domain, mode, false);
    }
    if (readOnly_ == 0) q += " FOR UPDATE";
    return Str(q);
}

Str ASSession::InsertQuery(ASDomain& domain, int) {
    EnsureConnected();  // values are escaped for the connection they will be sent on
    domain.RequireFieldValues();
    std::string columns, values;
    columns.reserve(kStatementRoom);
    values.reserve(kStatementRoom);
    bool first = true;
    for (ASAttribute* a : domain) {
        if (a->IsAutoIncKey()) continue;
        if (!first) {
            columns += ", ";
            values += ", ";
        }
        first = false;
        Identifier::AppendQuoted(columns, a->Name(), kwPrefix_, kwSuffix_);
        AppendValue(values, *a->Data());
    }
    std::string q;
    q.reserve(columns.size() + values.size() + kStatementRoom);
    q += "INSERT INTO ";
    Identifier::AppendTable(q, domain.SimpleQuery(), kwPrefix_, kwSuffix_);
    q += " (";
    q += columns;
    q += ") VALUES (";
    q += values;
    q += ')';
    return Str(q);
}

Str ASSession::UpdateQuery(ASDomain& domain, int mode) {
    EnsureConnected();  // values are escaped for the connection they will be sent on
    domain.RequireFieldValues();
    // Without a key the statement would change every row of the table; without a non-key
    // column it would have nothing to set.
    if (!HasKey(domain))
        throw AException(Str("ASSession::UpdateQuery: domain ")
                         << domain.SimpleQuery() << " has no key attribute; nothing is updated. ");
    std::string q;
    q.reserve(kStatementRoom);
    q += "UPDATE ";
    Identifier::AppendTable(q, domain.SimpleQuery(), kwPrefix_, kwSuffix_);
    q += " SET ";
    bool first = true;
    for (ASAttribute* a : domain) {
        if (a->IsKey()) continue;
        if (!first) q += ", ";
        first = false;
        Identifier::AppendQuoted(q, a->Name(), kwPrefix_, kwSuffix_);
        q += '=';
        AppendValue(q, *a->Data());
    }
    if (first)
        throw AException(Str("ASSession::UpdateQuery: domain ")
                         << domain.SimpleQuery() << " has no attribute to update. ");
    q += " WHERE ";
    AppendKeyCondition(q, domain, mode, true);
    return Str(q);
}

Str ASSession::DeleteQuery(ASDomain& domain, int mode) {
    EnsureConnected();  // values are escaped for the connection they will be sent on
    domain.RequireFieldValues();
    if (!HasKey(domain))
        throw AException(Str("ASSession::DeleteQuery: domain ")
                         << domain.SimpleQuery() << " has no key attribute; nothing is deleted. ");
    std::string q;
    q.reserve(kStatementRoom);
    q += "DELETE FROM ";
    Identifier::AppendTable(q, domain.SimpleQuery(), kwPrefix_, kwSuffix_);
    q += " WHERE ";
    AppendKeyCondition(q, domain, mode, false);
    return Str(q);
}

Str ASSession::SaveQuery(ASDomain& domain, int mode) {
    EnsureConnected();  // values are escaped for the connection they will be sent on
    domain.RequireFieldValues();
    std::string columns;
    bool first = true;
    for (ASAttribute* a : domain) {
        if (!first) columns += ", ";
        first = false;
        Identifier::AppendQuoted(columns, a->Name(), kwPrefix_, kwSuffix_);
    }
    std::string q("INSERT INTO ");
    Identifier::AppendTable(q, domain.SimpleQuery(), kwPrefix_, kwSuffix_, "Arc");
    q += " (";
    q += columns;
    q += ") SELECT ";
    q += columns;
    q += " FROM ";
    Identifier::AppendTable(q, domain.SimpleQuery(), kwPrefix_, kwSuffix_);
    if (HasKey(domain)) {
        q += " WHERE ";
        AppendKeyCondition(q, domain, mode, false);
    }
    return Str(q);
}

void ASSession::NoteStatementEnd(const SessionState::Kind& kind) {
    const bool open = (ServerStatus() & SERVER_STATUS_IN_TRANS) != 0;
    if (transactionOpen_ && !open) {
        // Only a COMMIT surely kept what the transaction did.
        if (kind.end == SessionState::TransactionEnd::Commit) {
            ++commits_;
        } else {
            ++rollbacks_;
        }
    } else if (kind.rollback) {
        ++rollbacks_;  // to a savepoint, or with no transaction the status showed
    }
    transactionOpen_ = open;
}

void ASSession::NoteTransactionLost() {
    ++rollbacks_;
    transactionOpen_ = false;
}

void ASSession::Echo(const char* operation, const Str& statement) const {
    if (debugLevel_ >= 1)
        std::cerr << "ASSession::" << operation << "   Query   " << Excerpt(statement) << std::endl;
}

std::int64_t ASSession::Select(ASDomain& domain) {
    Str q = SelectQuery(domain, kLiteral);
    Echo("Select", q);
    Run(q, FailureRule::Origin::LibraryRead);
    rowsAffected_ = Fetch(domain);
    return rowsAffected_;
}

std::int64_t ASSession::Insert(ASDomain& domain) {
    Str q = InsertQuery(domain, kLiteral);
    Echo("Insert", q);
    return Execute(q);
}

std::int64_t ASSession::Update(ASDomain& domain) {
    Str q = UpdateQuery(domain, kLiteral);
    Echo("Update", q);
    return Execute(q);
}

std::int64_t ASSession::Delete(ASDomain& domain) {
    Str q = DeleteQuery(domain, kLiteral);
    Echo("Delete", q);
    return Execute(q);
}

// The check of Fetch and StoreRow: every attribute needs its column.
static void RequireColumns(const ASDomain& domain, std::size_t columns) {
    if (columns < domain.size()) {
        throw AException(Str("ASSession::Fetch: the result has ")
                         << static_cast<unsigned long>(columns) << " columns for the "
                         << static_cast<unsigned long>(domain.size()) << " attributes of domain "
                         << domain.SimpleQuery() << ". ");
    }
}

int ASSession::Fetch(ASDomain& domain) {
    ASResult result(main_ ? mysql_store_result(main_.get()) : nullptr);
    // No result from a statement that has one: the transfer broke off, which is a failure,
    // not an empty result.
    if (!result && main_ && mysql_field_count(main_.get()) != 0) ThrowFetchError();
    if (result) DiscardFurtherResults();
    domain.RequireFieldValues();
    if (!result) return 0;
    const std::size_t columns = mysql_num_fields(result.get());
    RequireColumns(domain, columns);
    MYSQL_ROW row = mysql_fetch_row(result.get());
    if (!row) return 0;
    ConvertRow(domain, row, mysql_fetch_lengths(result.get()));
    return 1;
}

void ASSession::StoreRow(ASDomain& domain, MYSQL_ROW row, const unsigned long* lengths, std::size_t columns) {
    domain.RequireFieldValues();
    RequireColumns(domain, columns);
    ConvertRow(domain, row, lengths);
}

void ASSession::ConvertRow(ASDomain& domain, MYSQL_ROW row, const unsigned long* lengths) {
    std::size_t i = 0;
    for (ASAttribute* a : domain) {
        ASData& v = *a->Data();
        const char* t = row[i];
        switch (v.GetType()) {
            case ASTypeCode::Int: {
                const int n = v.GetDBType() == ASDBType::Time ? ColumnText::ToTime(t, v) : ColumnText::ToInt(t, v);
                std::memcpy(v.voidptr(), &n, sizeof n);
                break;
            }
            case ASTypeCode::Double:
            case ASTypeCode::Currency: {
                const double d = ColumnText::ToDouble(t, v);
                std::memcpy(v.voidptr(), &d, sizeof d);
                break;
            }
            case ASTypeCode::RealBlob:
                if (t) {
                    dynamic_cast<ASRealBlob&>(v) = RealBlob(static_cast<unsigned int>(lengths[i]), t, RealBlob::Copy);
                } else {
                    v.SetNull();
                }
                break;
            case ASTypeCode::Int64: {
                Int64& n = dynamic_cast<Int64&>(v);
                long long value = 0;
                const bool present = ColumnText::ToInt64(t, v, value);
                n = value;
                if (!present) n.SetNull();
                break;
            }
            case ASTypeCode::Guid: {
                unsigned char bytes[16];
                ASGuid& g = dynamic_cast<ASGuid&>(v);
                if (ColumnText::ToGuid(t, t ? lengths[i] : 0, bytes)) {
                    std::memcpy(g.voidptr(), bytes, sizeof bytes);
                    g.SetNotNull();
                } else {
                    g.SetNull();
                }
                break;
            }
            default:
                StoreBuffer(v, t, t ? lengths[i] : 0);
                break;
        }
        ++i;
    }
}

void ASSession::StoreBuffer(ASData& v, const char* t, unsigned long columnLength) {
    if (!t) {
        v.SetNull();  // zeroes the storage; text values become null
        return;
    }
    unsigned int n = v.GetSize();
    char* storage = static_cast<char*>(v.voidptr());
    switch (v.GetDBType()) {
        case ASDBType::VStr: {
            ColumnText::RequireRoom(v, columnLength, n);
            const std::size_t len = Str::WholeCharacterLength(t, n);
            std::memcpy(storage, t, len);
            storage[len] = '\0';
            dynamic_cast<ASStr&>(v).SetNotNull();
            break;
        }
        case ASDBType::Str: {
            ColumnText::RequireRoom(v, columnLength, n);
            const std::size_t len = Str::WholeCharacterLength(t, n);
            std::memcpy(storage, t, len);
            std::memset(storage + len, ' ', n - len);
            storage[n] = '\0';
            dynamic_cast<ASStr&>(v).SetNotNull();
            break;
        }
        case ASDBType::Geometry:
            ColumnText::StoreGeometry(v, storage, n, reinterpret_cast<const unsigned char*>(t), columnLength);
            break;
        case ASDBType::Blob: {
            // The length word, then the bytes; the rest of the room zeroed, as the cursor leaves it.
            const unsigned short len = ColumnText::BlobLength(v, columnLength, n);
            std::memcpy(storage, &len, sizeof len);
            std::memcpy(storage + 2, t, len);
            std::memset(storage + 2 + len, 0, n - len);
            break;
        }
        default:
            break;  // no storage layout known for this value
    }
}

Int ASSession::GetInsertId() {
    return Int(static_cast<int>(static_cast<unsigned int>(GetInsertId64())));
}

std::int64_t ASSession::GetInsertId64() {
    return main_ ? static_cast<std::int64_t>(mysql_insert_id(main_.get())) : 0;
}
