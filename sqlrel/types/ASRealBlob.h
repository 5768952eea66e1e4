#ifndef SQLREL_TYPES_ASREALBLOB_H
#define SQLREL_TYPES_ASREALBLOB_H

#include "basert/RealBlob.h"
#include "sqlrel/types/ASData.h"

// Binary column of any size (database type 95). Null when it has no record.
class ASRealBlob : public ASData, public RealBlob {
  public:
    // With n > 0 the value owns a record of n bytes at once (not null); with 0 it is null.
    explicit ASRealBlob(unsigned int n);
    // A copy owns a copy of the bytes and stays bound to the same attribute.
    ASRealBlob(const ASRealBlob& other) = default;
    ~ASRealBlob() override;

    bool IsNull() const override;
    void SetNull() override;
    // The record's size (0 when null).
    unsigned int GetSize() const override;
    unsigned int size() const override;
    int GetType() const override;
    // Throws for a source that is not a large object.
    bool operator==(const basic_type& other) const override;

    int GetDBType() const override;
    void Trim() override;

    // Assigns a copy of the bytes (null for a null source); the binding stays.
    virtual ASRealBlob& operator=(const RealBlob& other);
    // Throws for a source that is not a large object.
    virtual bool operator!=(const basic_type& other) const;

    // Assigns a copy of the bytes (null for a null source); the binding stays.
    ASRealBlob& operator=(const ASRealBlob& other);
    // Throws for a source that is not an ASRealBlob.
    ASRealBlob& operator=(const basic_type& other);
};

#endif
