// Bulk insert of a session: the records of a range as the rows of one prepared INSERT, sent by
// the client library's bulk execution in batches that fit the connection's max_allowed_packet.
// Each batch is one statement, so it is inserted whole or not at all; a batch the server
// refuses is searched for the row it refuses inside a savepoint that is rolled back.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "basert/AException.h"
#include "sqlrel/expr/Literal.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/schema/Identifier.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/session/BulkPacket.h"
#include "sqlrel/session/ErrorMap.h"
#include "sqlrel/types/ASData.h"
#include "sqlrel/types/TypeCodes.h"

namespace BulkPacket {

std::uint64_t HeaderBytes(std::size_t parameters) {
    // command (1), statement id (4), flags (2), then a type and a flag byte per parameter
    return 7 + 2 * static_cast<std::uint64_t>(parameters);
}

std::uint64_t ValueBytes(std::uint64_t length) {
    std::uint64_t prefix = 9;
    if (length < 251) {
        prefix = 1;
    } else if (length < (1ULL << 16)) {
        prefix = 3;
    } else if (length < (1ULL << 24)) {
        prefix = 4;
    }
    return 1 + prefix + length;
}

}  // namespace BulkPacket

namespace {

// A batch holds at most this many bytes of request and this many rows: large enough that the
// round trips cost little beside the rows, small enough to keep the memory of a load bounded
// whatever its size (the values here and the client library's copy of the request).
const std::uint64_t kBatchBytes = 4u << 20;
const std::size_t kBatchRows = 10000;

struct StatementCloser {
    void operator()(MYSQL_STMT* statement) const { mysql_stmt_close(statement); }
};
using PreparedStatement = std::unique_ptr<MYSQL_STMT, StatementCloser>;

std::string Decimal(std::uint64_t n) {
    return std::to_string(static_cast<unsigned long long>(n));
}

}  // namespace

// The rows of one batch and the prepared statement that sends them.
class BulkInsert {
  public:
    BulkInsert(ASSession& session, const ASDomain& model) : session_(session), model_(model) {
        Str columns("");
        Str values("");
        for (const ASAttribute* a : model) {
            if (a->IsAutoIncKey()) continue;  // the server gives it
            if (!attributes_.empty()) {
                columns << ", ";
                values << ", ";
            }
            attributes_.push_back(a);
            Identifier::AppendQuoted(columns, a->Name(), session.kwPrefix_, session.kwSuffix_);
            // A geometry goes in as its text, as in Insert().
            values << (a->Data()->GetDBType() == ASDBType::Geometry ? "GeomFromText(?)" : "?");
        }
        statement_ = Str("INSERT INTO ");
        Identifier::AppendTable(statement_, model.SimpleQuery(), session.kwPrefix_, session.kwSuffix_);
        statement_ << " (" << columns << ") VALUES (" << values << ")";
        columns_.resize(attributes_.size());
        forms_.resize(attributes_.size());
    }

    // Throws unless the record is of the range's record class.
    void RequireSameClass(const ASDomain& record, std::uint64_t position) const {
        if (&record == &model_) return;
        record.RequireFieldValues();
        if (typeid(record) != typeid(model_) || record.size() != model_.size() ||
            !(record.SimpleQuery() == model_.SimpleQuery()))
            throw AException(Str("ASSession::InsertAll: the record at position ")
                             << Decimal(position).c_str() << " (1-based) is not of the record class of the first ("
                             << model_.SimpleQuery() << "); it and the records after it were not sent. ");
    }

    // Starts an empty batch that fits `limit` bytes and `maxRows` rows.
    void Start(std::uint64_t limit, std::size_t maxRows) {
        limit_ = limit;
        maxRows_ = maxRows;
        bytes_ = BulkPacket::HeaderBytes(attributes_.size());
        records_.clear();
        data_.clear();
        for (Column& c : columns_) {
            c.offsets.clear();
            c.lengths.clear();
            c.indicators.clear();
        }
    }

    // Adds the record's row; false (nothing added) when the batch is full. A batch always
    // takes its first row: a row that alone exceeds the limit is the server's to refuse.
    bool Add(const ASDomain& record) {
        if (records_.size() >= maxRows_) return false;
        std::uint64_t rowBytes = 0;
        std::size_t i = 0;
        for (const ASAttribute* a : record) {
            if (a->IsAutoIncKey()) continue;
            ASSession::ValueForm& form = forms_[i++];
            ASSession::FormOf(*a->Data(), form);
            rowBytes += form.kind == ASSession::ValueForm::Kind::Null ? BulkPacket::kNullBytes
                                                                      : BulkPacket::ValueBytes(form.length);
        }
        if (!records_.empty() && bytes_ + rowBytes > limit_) return false;
        bytes_ += rowBytes;
        records_.push_back(&record);
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const ASSession::ValueForm& form = forms_[c];
            Column& column = columns_[c];
            const bool null = form.kind == ASSession::ValueForm::Kind::Null;
            column.indicators.push_back(null ? STMT_INDICATOR_NULL : STMT_INDICATOR_NONE);
            column.offsets.push_back(data_.size());
            column.lengths.push_back(static_cast<unsigned long>(null ? 0 : form.length));
            if (!null) data_.insert(data_.end(), form.bytes, form.bytes + form.length);
        }
        return true;
    }

    std::size_t Rows() const { return records_.size(); }
    const ASDomain* const* Records() const { return records_.data(); }
    const ASDomain& Record(std::size_t i) const { return *records_[i]; }
    Str& Statement() { return statement_; }

    // Sends rows [from, to) of the batch as one statement through the session's failure rule;
    // throws as ASSession::Execute does.
    std::int64_t Send(std::size_t from, std::size_t to) {
        Bind(from, to);
        return session_.RunWith(statement_, FailureRule::Origin::Application, [this, from, to](ASSession::SendResult& r) {
            if (!statement_handle_ || serial_ != session_.connectionSerial_) {
                statement_handle_.reset(mysql_stmt_init(session_.main_.get()));
                serial_ = session_.connectionSerial_;
                if (!statement_handle_) {
                    r.error = ASSession::ErrorOf(session_.main_.get());
                    return false;
                }
                if (mysql_stmt_prepare(statement_handle_.get(), statement_.str(),
                                       static_cast<unsigned long>(statement_.length())) != 0) {
                    r.error = StatementError();
                    // A lost connection here lost the prepare: the rows were never sent.
                    r.unsent = ErrorMap::Classify(r.error.number) == ErrorMap::ErrorKind::ConnectionLost;
                    statement_handle_.reset();
                    return false;
                }
            }
            unsigned int size = static_cast<unsigned int>(to - from);
            MYSQL_STMT* s = statement_handle_.get();
            if (mysql_stmt_attr_set(s, STMT_ATTR_ARRAY_SIZE, &size) != 0 || mysql_stmt_bind_param(s, binds_.data()) != 0) {
                r.error = StatementError();
                return false;
            }
            if (mysql_stmt_execute(s) == 0) return true;
            r.error = StatementError();
            return false;
        });
    }

  private:
    struct Column {
        std::vector<std::size_t> offsets;
        std::vector<unsigned long> lengths;
        std::vector<char> indicators;
        std::vector<const char*> pointers;
    };

    ASSession::HandleError StatementError() const {
        MYSQL_STMT* s = statement_handle_.get();
        return {mysql_stmt_errno(s), mysql_stmt_error(s), mysql_stmt_sqlstate(s)};
    }

    // Column-wise binding of rows [from, to): each column an array of pointers to its values,
    // their lengths and their null indicators.
    void Bind(std::size_t from, std::size_t to) {
        binds_.assign(columns_.size(), MYSQL_BIND());
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            Column& column = columns_[c];
            column.pointers.resize(column.offsets.size());
            for (std::size_t r = from; r < to; ++r) column.pointers[r] = data_.data() + column.offsets[r];
            MYSQL_BIND& b = binds_[c];
            // Every value as its text, which the server converts to the column as it converts
            // the literal of Insert().
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = column.pointers.data() + from;
            b.length = column.lengths.data() + from;
            b.u.indicator = column.indicators.data() + from;
        }
    }

    ASSession& session_;
    const ASDomain& model_;
    Str statement_;
    std::vector<const ASAttribute*> attributes_;
    std::vector<ASSession::ValueForm> forms_;
    std::vector<Column> columns_;
    std::vector<char> data_;
    std::vector<const ASDomain*> records_;
    std::vector<MYSQL_BIND> binds_;
    std::uint64_t limit_ = 0;
    std::uint64_t bytes_ = 0;
    std::size_t maxRows_ = 0;
    PreparedStatement statement_handle_;
    std::uint64_t serial_ = 0;
};

namespace {

// "(a='x', b='1')": the key values of a record as Insert() sends them; an auto-increment key is
// the server's to give.
std::string KeyText(const ASDomain& record) {
    std::string text;
    for (const ASAttribute* a : record) {
        if (!a->IsKey()) continue;
        text += text.empty() ? "(" : ", ";
        text += a->Name().str();
        text += '=';
        if (a->IsAutoIncKey()) {
            text += "<given by the server>";
        } else if (a->Data()->IsNull()) {
            text += "NULL";
        } else {
            text += '\'';
            text += StatementText(*a->Data()).str();
            text += '\'';
        }
    }
    return text.empty() ? std::string("(no key attribute)") : text + ")";
}

bool ConnectionLost(const AException& e) {
    return e.code() == ErrorMap::kConnectionLost ||
           ErrorMap::Classify(e.ServerError()) == ErrorMap::ErrorKind::ConnectionLost;
}

}  // namespace

void ASSession::NullRecord() {
    throw AException("ASSession::InsertAll: a null pointer in the range where a record was expected; it and the "
                     "records after it were not sent. ");
}

std::int64_t ASSession::InsertRecords(const std::function<const ASDomain*()>& next, std::size_t maxRows,
                                      const InsertedRows& inserted) {
    rowsAffected_ = 0;
    std::int64_t total = 0;
    std::uint64_t position = 1;  // of the batch's first record in the range, 1-based
    // A record that cannot be sent (a null pointer, another record class) ends the load before
    // its batch is sent: the failure says where, and what the earlier batches inserted.
    const auto stopped = [this, &total](const AException& e, std::uint64_t at) {
        std::string text = e.what();
        if (text.find(" position ") == std::string::npos)
            text += "It is at position " + Decimal(at) + " (1-based). ";
        text += Decimal(static_cast<std::uint64_t>(total)) + " rows were inserted before it" +
                (InTransaction() ? " in the open transaction, which is not committed. " : ", and committed. ");
        rowsAffected_ = total;
        return AException(e.code(), text);
    };
    const ASDomain* record = nullptr;
    try {
        record = next();
    } catch (const AException& e) {
        throw stopped(e, position);
    }
    if (!record) return 0;
    EnsureConnected();
    record->RequireFieldValues();
    BulkInsert batch(*this, *record);
    const std::size_t rowLimit = maxRows == 0 ? kBatchRows : std::min(maxRows, kBatchRows);
    while (record) {
        if (maxPacket_ == 0) {
            // Once per connection; a reconnection made by this read happens before the batch.
            Str q("SELECT @@max_allowed_packet");
            Run(q, FailureRule::Origin::LibraryRead);
            ASResult result(FetchMultiple());
            MYSQL_ROW row = mysql_fetch_row(result.get());
            maxPacket_ = row && row[0] ? std::strtoull(row[0], nullptr, 10) : 0;
            if (maxPacket_ == 0) maxPacket_ = 1024;  // the server's least
        }
        // The server takes a request of max_allowed_packet - 2 bytes as BulkPacket counts it,
        // and refuses one byte more (and closes the connection).
        const std::uint64_t limit = std::min(kBatchBytes, maxPacket_ > 2 ? maxPacket_ - 2 : maxPacket_);
        batch.Start(limit, rowLimit);
        try {
            do {
                batch.RequireSameClass(*record, position + batch.Rows());
                if (!batch.Add(*record)) break;
                record = next();
            } while (record);
        } catch (const AException& e) {
            throw stopped(e, position + batch.Rows());
        }

        const std::size_t rows = batch.Rows();
        const bool autoCommit = !InTransaction();
        if (debugLevel_ >= 1)
            std::fprintf(stderr, "ASSession::InsertAll   rows %s to %s   %s\n", Decimal(position).c_str(),
                         Decimal(position + rows - 1).c_str(), batch.Statement().str());
        try {
            batch.Send(0, rows);
        } catch (const AException& e) {
            FailBatch(batch, e, position, total, autoCommit);
        }
        total += static_cast<std::int64_t>(rows);
        rowsAffected_ = total;
        if (inserted) inserted(batch.Records(), rows, GetInsertId64());
        position += rows;
    }
    rowsAffected_ = total;
    return total;
}

void ASSession::FailBatch(BulkInsert& batch, const AException& failure, std::uint64_t position, std::int64_t before,
                          bool autoCommit) {
    const std::size_t rows = batch.Rows();
    const std::string range = "rows " + Decimal(position) + " to " + Decimal(position + rows - 1) +
                              " (1-based positions in the range)";
    std::string text = "ASSession::InsertAll: ";
    unsigned int number = failure.ServerError();
    std::string sqlState = failure.SqlState();
    std::string message = failure.Message();
    std::int64_t inserted = before;
    if (ConnectionLost(failure)) {
        text += "the connection was lost while " + range + " were sent; they are not sent again. ";
        if (autoCommit) {
            text += Decimal(static_cast<std::uint64_t>(before)) +
                    " rows were inserted before them; whether the statement of these rows was inserted is "
                    "not known. ";
        } else {
            text += "The open transaction was lost with it: none of the rows inserted in it remain. ";
            inserted = 0;
        }
    } else {
        std::size_t at = rows;
        AException located("");
        const std::uint64_t serial = connectionSerial_;
        if (rows == 1) {
            at = 0;
        } else if (LocateRefusedRow(batch, at, located)) {
            number = located.ServerError();
            sqlState = located.SqlState();
            message = located.Message();
        }
        // A connection lost during the search took an open transaction with it.
        const bool transactionLost = !autoCommit && connectionSerial_ != serial;
        if (at < rows) {
            text += "the row at position " + Decimal(position + at) + " (1-based) of the range, key " +
                    KeyText(batch.Record(at)) + ", was refused: " + message + ". ";
        } else {
            text += "a statement of " + range + " was refused and the row could not be found again (" +
                    std::string(located.what()) + "): " + message + ". ";
        }
        if (transactionLost) {
            text += "None of the rows of its statement (" + range +
                    ") was inserted. The connection was lost while the row was searched for: the open transaction "
                    "was lost with it, and none of the rows inserted in it remain. ";
            inserted = 0;
        } else {
            text += "None of the rows of its statement (" + range + ") was inserted; " +
                    Decimal(static_cast<std::uint64_t>(before)) + " rows were inserted before them" +
                    (autoCommit ? ", and committed. " : " in the open transaction, which is not committed. ");
        }
    }
    text += "\n\b\n" + Excerpt(batch.Statement());
    rowsAffected_ = inserted;
    throw AException(failure.code(), text).WithServerError(number, sqlState.c_str(), message);
}

bool ASSession::LocateRefusedRow(BulkInsert& batch, std::size_t& at, AException& refusal) {
    // The statement's rows are sent again in parts inside a savepoint (a transaction of its
    // own under autocommit), the part that holds the refused row halved until it is one row
    // that the server refuses after the rows before it; then everything is rolled back. What
    // the server says of that row is what the caller reports.
    const bool own = !InTransaction();
    Str begin(own ? "START TRANSACTION" : "SAVEPOINT sqlrel_insert_all");
    Str end(own ? "ROLLBACK" : "ROLLBACK TO SAVEPOINT sqlrel_insert_all");
    try {
        Run(begin, FailureRule::Origin::Application);
    } catch (const AException& e) {
        refusal = AException(std::string("the savepoint failed: ") + e.Message());
        return false;
    }
    bool found = false;
    std::size_t lo = 0;
    std::size_t hi = batch.Rows();
    try {
        for (;;) {
            const std::size_t mid = hi - lo > 1 ? lo + (hi - lo) / 2 : hi;
            try {
                batch.Send(lo, mid);
                if (mid == hi) {
                    refusal = AException(std::string("the rows went in when sent again"));
                    break;
                }
                lo = mid;
            } catch (const AException& e) {
                if (ConnectionLost(e)) {
                    refusal = AException(std::string("the connection was lost: ") + e.Message());
                    break;
                }
                // Stopped (KILL QUERY, a time limit): not a refusal of these rows.
                if (ErrorMap::Classify(e.ServerError()) == ErrorMap::ErrorKind::Interrupted) {
                    refusal = AException(std::string("the search was interrupted: ") + e.Message());
                    break;
                }
                if (mid - lo == 1) {
                    at = lo;
                    refusal = e;
                    found = true;
                    break;
                }
                hi = mid;
            }
        }
        Run(end, FailureRule::Origin::Application);
        if (!own) {
            Str release("RELEASE SAVEPOINT sqlrel_insert_all");
            Run(release, FailureRule::Origin::Application);
        }
    } catch (const AException& e) {
        // The rollback failed; a lost connection took the rows with it.
        if (!found) refusal = AException(std::string("the rollback failed: ") + e.Message());
    }
    return found;
}
