#ifndef SQLREL_LEGACY_OLD_CURSOR_H
#define SQLREL_LEGACY_OLD_CURSOR_H

#include <memory>

#include "basert/Str.h"
#include "sqlrel/legacy/old_filter.h"
#include "sqlrel/query/ASCursor.h"

class ASDomain;
class ASSession;

namespace ORDBMS {

// A cursor over a string-built filter. The cursor and its old_filter part share one ASFilter,
// so a filter assigned with operator<< is what the cursor runs. Its rows are read into the
// attributes of the domain the cursor owns, in that domain's attribute order, and fetched as
// ASCursor fetches (the select list the filter writes must deliver those columns in that
// order).
class old_cursor : public ASCursor, public virtual old_filter {
  public:
    // Takes ownership of the domain whose attributes the cursor projects (deleted with the
    // cursor). The cursor has no session until Open.
    //@{
    explicit old_cursor(ASDomain* domain);
    explicit old_cursor(std::unique_ptr<ASDomain> domain);
    //@}
    old_cursor(const old_cursor&) = delete;
    old_cursor& operator=(const old_cursor&) = delete;
    ~old_cursor() override;

    // "(", the filter's SELECT, ")", and " ORDER BY " with the order list when there is one.
    Str Query() const override;
    // The filter's SELECT without parentheses.
    Str SimpleQuery() const override;

    using ASCursor::Open;
    // Takes the session, projects the owned domain's attributes and runs the statement. An
    // open cursor is left as it is. Throws "There is no session for cursor. " for a null
    // session and an AException when the cursor owns no domain.
    void Open(ASSession* session);

    // An ORDER BY item by column number: "2 DESC".
    old_cursor& orderby(int column, sort_order o);
    // An ORDER BY item by column text.
    old_cursor& orderby(Str column, sort_order o);
    // Takes over the filter (old_filter assignment). A null filter throws AException.
    old_cursor& operator<<(old_filter* f);
};

}  // namespace ORDBMS

#endif
