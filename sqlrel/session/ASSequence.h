#ifndef SQLREL_SESSION_ASSEQUENCE_H
#define SQLREL_SESSION_ASSEQUENCE_H

#include "basert/Str.h"

class ASSession;

// An emulated sequence: a one-row table with an integer column Val, incremented on the
// session's sequence connection and read back through that connection's last insert id, so
// that drawing a value is not part of the main connection's transaction.
class ASSequence {
  public:
    // The session must outlive the sequence. Nothing is sent.
    ASSequence(ASSession* session, Str name);
    ~ASSequence();

    // The next value, as the sequence connection's own increment produced it. Throws an
    // AException naming the table when it has no row to increment, gives no value or a value
    // outside the range of int; a connection lost between the increment and the read draws
    // again on the new connection.
    int getNext();

  private:
    int last_ = 0;
    Str name_;
    Str increment_;
    Str read_;
    ASSession* session_;
};

#endif
