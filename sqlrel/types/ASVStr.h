#ifndef SQLREL_TYPES_ASVSTR_H
#define SQLREL_TYPES_ASVSTR_H

#include "sqlrel/types/ASStr.h"

// Variable-length text column (database type 1): the text unpadded and NUL-terminated, at
// most n bytes (not characters: a text arrives in utf8mb4, up to 4 bytes a character), in a
// buffer of n+1 bytes. A fetched value longer than n bytes is refused, never cut.
class ASVStr : public ASStr {
  public:
    // A null value with room for n bytes (the buffer holds an empty text).
    explicit ASVStr(unsigned int n);
    // A copy has its own buffer of the same capacity with the same text and null flag, and stays
    // bound to the same attribute.
    ASVStr(const ASVStr& other);
    ~ASVStr() override;

    int GetDBType() const override;

    // A null source makes the value null; a longer source is cut to the capacity, at the last
    // whole UTF-8 character within it. The text is not padded.
    //@{
    ASVStr& operator=(const Str& other) override;
    ASVStr& operator=(const char* text) override;
    ASVStr& operator=(const ASStr& other) override;
    virtual ASVStr& operator=(const ASVStr& other);
    //@}

  private:
    // Copies at most n bytes, ending on a whole UTF-8 character, and terminates them; a null source makes the value null.
    ASVStr& Assign(const char* text, bool isNull);
};

#endif
