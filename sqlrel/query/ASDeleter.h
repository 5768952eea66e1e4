#ifndef SQLREL_QUERY_ASDELETER_H
#define SQLREL_QUERY_ASDELETER_H

#include "basert/Str.h"
#include "sqlrel/query/ASFilter.h"

class ASDomain;
class ASSession;

// Deletes every row of one domain's table that its condition selects, in the multiple-table
// form "DELETE FROM " alias " USING " tables " WHERE " condition. Table and column names are
// quoted as the cursors quote them (a backquote each).
class ASDeleter : public virtual ASFilter {
  public:
    // The domain deleted from; it is always listed after USING.
    explicit ASDeleter(const ASDomain& d);
    ASDeleter(const ASDeleter&) = delete;
    ASDeleter& operator=(const ASDeleter&) = delete;
    ~ASDeleter() override;

    // The DELETE text: a virtual of its own that hides the filter's const Query() (the SELECT
    // text, still reachable through an ASFilter) on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    virtual Str Query();
#pragma GCC diagnostic pop
    // Runs Query(), its names quoted with the session's marks, on the session and returns the
    // affected-row count.
    long long Execute(ASSession* session);

    // The deleted table's name as given, and its alias (ASDomain::Alias()).
    //@{
    const Str& TableName() const { return tableName_; }
    const Str& TableAlias() const { return tableAlias_; }
    //@}

  protected:
    // See TableName().
    Str tableName_;
    // See TableAlias().
    Str tableAlias_;
};

#endif
