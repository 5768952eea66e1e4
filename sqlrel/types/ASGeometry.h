#ifndef SQLREL_TYPES_ASGEOMETRY_H
#define SQLREL_TYPES_ASGEOMETRY_H

#include "basert/Blob.h"
#include "sqlrel/types/ASData.h"

// Geometry column (database type 85) in a bounded binary buffer. After the 16-bit length
// word: one byte of byte order, a 32-bit geometry type (1 point, 3 polygon), then the points
// as pairs of 64-bit doubles, x then y; (length - 5) / 16 points. Null when the length is 0.
class ASGeometry : public ASData, public Blob {
  public:
    // A null value with room for n bytes after the length word, all zeroed.
    explicit ASGeometry(unsigned short n);
    // A copy has its own buffer of the same capacity, length and bytes, and stays bound to the
    // same attribute.
    ASGeometry(const ASGeometry& other);
    ~ASGeometry() override;

    bool IsNull() const override;
    // Zeroes the length word and all n bytes.
    void SetNull() override;
    // The capacity n.
    unsigned int GetSize() const override;
    // The length word.
    unsigned int size() const override;
    int GetType() const override;

    int GetDBType() const override;
    void Trim() override;

    // Takes the source's stored bytes, cut to this capacity.
    //@{
    virtual ASGeometry& operator=(const Blob& other);
    ASGeometry& operator=(const ASGeometry& other);
    //@}

    // Puts a geometry in well-known binary (as the server's AsBinary gives it) into the layout
    // above at storage (a length word and room for capacity bytes): the 5 header bytes, then
    // the coordinates, which follow the ring and point counts for a polygon, cut to the
    // capacity. Other geometry types keep their header only. Returns the stored length; 0, with
    // the storage zeroed, for bytes too short to be a geometry.
    static unsigned short StoreWellKnownBinary(void* storage, unsigned int capacity, const unsigned char* wkb,
                                               unsigned long length);
    // The capacity StoreWellKnownBinary needs to store that geometry whole: the 5 header bytes
    // and every coordinate byte; 0 for bytes too short to be a geometry.
    static unsigned long WellKnownBinaryRoom(const unsigned char* wkb, unsigned long length);

  protected:
    // The capacity in bytes.
    unsigned short n_;
};

#endif
