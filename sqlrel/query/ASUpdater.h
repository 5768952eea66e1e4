#ifndef SQLREL_QUERY_ASUPDATER_H
#define SQLREL_QUERY_ASUPDATER_H

#include "basert/Str.h"
#include "sqlrel/query/ASFilter.h"

class ASSession;
class ASSetter;

// Changes every row its condition selects in one UPDATE statement. The assignments all
// belong to one table; the condition given with Where() supplies further tables. Table and
// column names are quoted as the cursors quote them (a backquote each).
class ASUpdater : public virtual ASFilter {
  public:
    // The first assignment; its table (domain) is the one updated and is always listed.
    explicit ASUpdater(const ASSetter& s);
    ASUpdater(const ASUpdater&) = delete;
    ASUpdater& operator=(const ASUpdater&) = delete;
    ~ASUpdater() override;

    // "UPDATE " tables " SET " assignments, then the where text: a virtual of its own that
    // hides the filter's const Query() (the SELECT text) on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    virtual Str Query();
#pragma GCC diagnostic pop
    // Appends an assignment. Throws "Only single table may be updated in single UPDATE SQL
    // query. " for a setter of another table (after appending it: do not execute then).
    ASUpdater& operator<<(const ASSetter& s);
    // Runs Query(), its names quoted with the session's marks, on the session and returns the
    // affected-row count.
    long long Execute(ASSession* session);

    // The assignments, separated by ", ", without SET.
    const Str& SetQuery() const { return setList_; }
    // The updated table's name as given.
    const Str& UpdateTable() const { return updateTable_; }

  protected:
    // See SetQuery().
    Str setList_;
    // See UpdateTable().
    Str updateTable_;
};

#endif
