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

    // The next value; 0 when the table gave no row.
    int getNext();

  private:
    int last_ = 0;
    Str increment_;
    Str read_;
    ASSession* session_;
};

#endif
