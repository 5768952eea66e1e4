#ifndef SQLREL_LEGACY_RDBMS_H
#define SQLREL_LEGACY_RDBMS_H

#include "basert/Str.h"
#include "basert/basic_type.h"
#include "sqlrel/legacy/old_cursor.h"
#include "sqlrel/session/ASSession.h"

class ASData;

namespace ORDBMS {

// A session of the older interface: built like an ASSession and usable wherever one is, it
// opens string-built cursors on itself and copies fetched values by column name. It keeps no
// state of its own.
class Rdbms : public ASSession {
  public:
    using ASSession::ASSession;

    // c.Open(this); returns 1.
    int OpenCursor(old_cursor& c);
    // The session's own Fetch into a domain stays callable beside the cursor's.
    using ASSession::Fetch;
    // The next row's number counted from 1, 0 after the last row.
    int Fetch(old_cursor& c);
    // Nothing to release: the rows stay with the cursor. Returns 1.
    int CloseCursor(old_cursor& c);
    // The number of rows; a cursor that is not open is first opened on this session.
    int CursorBulk(old_cursor& c);

    // The comparison form of a column name: its characters up to the first blank, at most 32,
    // with a-z made upper case.
    static Str Simplify(const Str& name);
    // Finds the first projected column whose field value's name matches name (as Simplify
    // compares) and copies its current value into out, after trimming the column's value.
    // Returns 1. A name no column has throws a Str naming it; out is then unchanged.
    static int GetField(old_cursor& c, basic_type& out, Str name);
    // The same, looking up out's own name; out is trimmed after the copy.
    static int GetField(old_cursor& c, ASData& out);
};

}  // namespace ORDBMS

#endif
