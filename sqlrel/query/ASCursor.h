#ifndef SQLREL_QUERY_ASCURSOR_H
#define SQLREL_QUERY_ASCURSOR_H

#include <memory>
#include <vector>

#include <mysql.h>

#include "basert/Str.h"
#include "sqlrel/query/ASFilter.h"
#include "sqlrel/query/MapBuffer.h"
#include "sqlrel/query/UU.h"

class ASData;
class ASDomain;
class ASOrder;
class ASSession;

// A filter bound to a session that runs: it adds ORDER BY, LIMIT and set operations to the
// SELECT text, executes it, converts the whole result, row by row as it arrives, into
// fixed-size rows of its row buffer and then copies one row at a time into the field values
// of the projected attributes. It can also run a complete statement given as text.
//
// A row is one 16-byte cell (UU) per projected attribute, in projection order, followed by
// the row's slots: GetSize() + 1 bytes for each identifier column and each text column of at
// most kLongestRowText bytes, GetSize() + 2 (length word and bytes) for each fixed-buffer
// column (ASBlob, ASGeometry). A longer text column's values lie in the row buffer's text
// area, each taking its own length: a row does not grow with the room of its field values.
// The layout is fixed when the cursor opens; GetUURecord and Detach are what callers may rely
// on.
class ASCursor : public virtual ASFilter {
  public:
    // A closed cursor on session, which may be nullptr until AssignSession(); the session is not
    // owned.
    explicit ASCursor(ASSession* session);
    ASCursor(const ASCursor&) = delete;
    ASCursor& operator=(const ASCursor&) = delete;
    // Closes the cursor (its rows and their large objects go) and deletes the owned domain.
    ~ASCursor() override;

    // The full statement: the statement text when one was given, otherwise the SELECT with
    // the set operations, " ORDER BY " and the limit. Throws without a session.
    Str Query() const override;
    // The statement as a sub-query: the statement text, or "(" SELECT and set operations ")".
    virtual Str SimpleQuery() const;
    // Fetch(position).
    virtual int Fetch();
    // Copies row `row` into the projected field values (opening the cursor first when it is
    // closed) and returns row + 1; 0 for a row outside the result.
    virtual int Fetch(int row);
    // On a closed cursor, projects every attribute of the domain not projected yet first (a
    // cursor re-opened after Detach() reads the same columns again); then Fetch().
    virtual int Fetch(ASDomain& domain);
    // Fetches the current row and makes the row count that row's number.
    virtual int FetchSingle();

    // Binds the cursor to another session, which is not owned; the rows loaded stay.
    void AssignSession(ASSession* session) { session_ = session; }
    // The session the cursor runs on, or nullptr.
    ASSession* Session() const { return session_; }
    // Hands the row buffer to the caller, who then owns it; the texts and large objects its
    // rows point to stay readable as long as the buffer and are deleted with it (the caller
    // must not delete them itself). The cursor is closed and opens again (re-running the
    // statement) when next used.
    MapBuffer* Detach();

    // Appends an ORDER BY item.
    void Order(const ASOrder& order);
    // " LIMIT " count, and " OFFSET " offset when it is not 0; replaces an earlier limit.
    ASCursor& Limit(unsigned count, unsigned offset);
    // Append " UNION " (and so on) and the filter's full statement. Throw without a session.
    //@{
    void Union(const ASFilter& f);
    void UnionAll(const ASFilter& f);
    void Intersect(const ASFilter& f);
    void Minus(const ASFilter& f);
    //@}

    // Runs a complete statement once. A statement without a result set gives its affected-row
    // count. A result set is described by a domain the cursor owns (an ASInt per integer
    // column, an ASStr of the column's length otherwise), whose attributes are projected, and
    // its rows are loaded; the row count is returned. An open cursor refuses it before
    // anything is sent.
    int Statement(Str& text);

    // Executes the statement and loads all rows; an open cursor is left as it is. Both
    // arguments are ignored.
    void Open(int, int);
    // Loads rows given as column texts and their byte lengths (rows[i][j] for column j, null
    // for NULL; texts NUL-terminated) from a result of `fields` columns, as Open loads the
    // server's rows: the conversion on its own, for tests and fuzzing. Closes the cursor first.
    void LoadRows(const std::vector<MYSQL_ROW>& rows, const std::vector<const unsigned long*>& lengths,
                  std::size_t fields);
    // The row count, opening the cursor first when it is closed.
    int GetAmount();
    // Rewinds to row 0, opening the cursor first when it is closed.
    ASCursor& Reset();
    // The first cell of a loaded row; null outside 0 to row count - 1.
    UU* GetUURecord(int row);

    // True while the cursor holds a row buffer, from opening until it closes or is detached.
    bool IsOpen() const { return buffer_ != nullptr; }

    // A text column whose field value has at most this room keeps its bytes in the row.
    static constexpr unsigned int kLongestRowText = 64;
    // The row width in 16-byte cells: one per projected attribute and those of the row's slots.
    int CellsPerRow() const { return cellsPerRow_; }
    // The row the next Fetch() copies: the last fetched row + 1, 0 after Reset().
    int Position() const { return position_; }
    // The parts of the statement as built so far: the ORDER BY items (comma-separated, without
    // the keyword), the LIMIT clause, the set operations with their statements, and the
    // statement text given to Statement(). Each is empty when not used.
    //@{
    const Str& OrderQuery() const { return orderList_; }
    const Str& LimitQuery() const { return limit_; }
    const Str& SetOperationQuery() const { return setOperations_; }
    const Str& StatementQuery() const { return statement_; }
    //@}
    // The domain that describes the rows: the one the last Statement with a result built,
    // else the one handed to the cursor at construction (see SetOwnedDomain), else none.
    ASDomain* OwnedDomain() const { return statementDomain_ ? statementDomain_.get() : ownedDomain_; }

  protected:
    // Makes the cursor delete this domain when it is destroyed (the previous one is deleted
    // now, its attributes first removed from the projection). A domain handed over this way
    // lives as long as the cursor: Statement describes its results with a domain of its own.
    void SetOwnedDomain(ASDomain* domain);
    // Throws "There is no session for cursor. " when there is none.
    void RequireSession() const;

    // Rows in the result (after FetchSingle(), the row number it fetched).
    int rowCount_ = 0;
    // See CellsPerRow().
    int cellsPerRow_ = 0;
    // See Position().
    int position_ = 0;
    // See OwnedDomain().
    ASDomain* ownedDomain_ = nullptr;
    // The description of the last Statement's result, replaced by the next one.
    std::unique_ptr<ASDomain> statementDomain_;
    // See SetOperationQuery().
    Str setOperations_;
    // See OrderQuery().
    Str orderList_;
    // See StatementQuery().
    Str statement_;
    // See LimitQuery().
    Str limit_;
    // See Session().
    ASSession* session_;

  private:
    // How one column is stored in a row and loaded back: fixed when the cursor opens.
    struct Column {
        int kind = 0;
        int dbType = 0;
        unsigned int size = 0;  // GetSize() of the value when the cursor opened
        int slot = -1;          // offset of its bytes from the row's start, or -1 (none, or the text area)
        const ASData* value = nullptr;
        void* target = nullptr;   // the value as the class its kind is loaded through
        void* storage = nullptr;  // a number's or identifier's own bytes (voidptr())
        bool copyText = false;    // a text goes straight into the value's bytes (a plain ASVStr)
    };

    void AddSetOperation(const char* op, const ASFilter& f);
    void SetKeywords() const;
    // The statement's rows: lays out the row from the projection, takes the result (the one
    // given, else the session's, read as it arrives) and converts every row into the row
    // buffer, growing it by pages. A failure closes the cursor and leaves the connection free.
    void Load(MYSQL_RES* given);
    // Gives back the row buffer's room beyond the `rows` rows loaded and points the slot
    // references of the rows written before the block last moved (the first `stale`) to where
    // the block is now.
    void FinishLoad(int rows, int stale);
    // Binds the projected values to columns and makes a new, empty row buffer (on a closed
    // cursor).
    void LayOut();
    // Marks the columns a result of `fields` columns lacks as unused and makes room for n rows;
    // returns n.
    int ReserveRows(std::size_t fields, unsigned long long n);
    // Converts one row of a result of `fields` columns, its texts and their byte lengths.
    void FillRow(UU* cells, MYSQL_ROW row, const unsigned long* lengths, std::size_t fields);
    // Drops the rows, their texts and large objects: the cursor is closed.
    void Close();
    // Makes the column load into value v; false when v cannot take the column.
    static bool BindColumn(Column& c, ASData* v);

    // The row buffer; null while closed.
    std::unique_ptr<MapBuffer> buffer_;
    // The first cell of row 0 in the row buffer.
    UU* rows_ = nullptr;
    std::vector<Column> columns_;
};

#endif
