#ifndef SQLREL_SCHEMA_ASATTRIBUTE_H
#define SQLREL_SCHEMA_ASATTRIBUTE_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "basert/Str.h"
#include "basert/basic_type.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASExpression.h"
#include "sqlrel/expr/ASOrder.h"
#include "sqlrel/expr/ASSetter.h"
#include "sqlrel/schema/ASGroupAttribute.h"
#include "sqlrel/schema/ASSimpleAttribute.h"

// A real column: name, display label, application type tag, key flags, and the field value
// and domain it is registered with. Renders as "<domain alias>.`<name>`" once registered.
class ASAttribute : public ASSimpleAttribute {
  public:
    // Key flag bits.
    enum KeyFlag { Key = 1, Encrypted = 2, OuterJoin = 4, AutoIncrement = 16 };

    ASAttribute();
    // An attribute with only a name: no label, type tag, key flags, domain or value.
    ASAttribute(Str name);
    // A column as generated classes declare it; keyFlags combines KeyFlag bits.
    ASAttribute(Str name, Str label, int acType, int keyFlags);
    // Copies name, label, type tag, key flags, domain, value and null indicator; the copy of an
    // attribute with an encryption buffer gets a zeroed buffer of its own.
    //@{
    ASAttribute(const ASAttribute& other);
    ASAttribute& operator=(const ASAttribute& other);
    //@}
    ~ASAttribute() override;

    // Gives the attribute its field value and domain (the last registration wins) and, for an
    // encrypted column, a fresh encryption buffer sized from the value. Returns this attribute.
    ASAttribute* Register(ASData* value, ASDomain* domain);

    // The column name.
    const Str& Name() const { return name_; }
    // The display label; empty unless given at construction.
    const Str& Label() const { return label_; }
    // The application type tag given at construction; the library only keeps it.
    int ACType() const { return acType_; }

    // Key flag tests give the raw masked bits (IsEncrypted() gives 2), IsAutoIncKey() 1 or 0.
    // CheckKey(bits) gives those of the bits that are set.
    //@{
    int IsKey() const { return keyFlags_ & Key; }
    int IsEncrypted() const { return keyFlags_ & Encrypted; }
    int IsAutoIncKey() const { return (keyFlags_ & (Key | AutoIncrement)) == (Key | AutoIncrement) ? 1 : 0; }
    int CheckKey(int bits) const { return keyFlags_ & bits; }
    //@}
    // Adds bits; flags are never cleared.
    void SetKey(int bits) { keyFlags_ |= bits; }

    // -1 when the value was null at the domain's last JustifyNull(), 0 otherwise.
    //@{
    std::int16_t* IsNullFlag() { return &nullIndicator_; }
    const std::int16_t* IsNullFlag() const { return &nullIndicator_; }
    //@}

    // The encryption buffer (GetSize() + 1 bytes of the value), or nullptr when there is none.
    // The library never reads or writes its content.
    //@{
    char* EncryptionBuffer() const { return encBuffer_.get(); }
    std::size_t EncryptionBufferSize() const { return encSize_; }
    //@}

    // Qualified column reference: the domain's alias, a dot and the name quoted
    // (Identifier::kMark), T1073741824.`unit price`; the name alone, as given, when the
    // attribute has no domain (such an attribute stands for an expression's text).
    Str Query() const override;
    // The column name alone.
    Str SimpleQuery() const;

    // A computed column standing for the given SQL text, fetched into this attribute's value.
    ASGroupAttribute Expression(Str& text) const;

    // The outer-join marked twin: same name and domain, key flags exactly 4, no value.
    ASAttribute operator++() const;

    // Scalar functions: new attributes without domain or value whose name is the call, so
    // they stand wherever an attribute stands. A null text throws AException.
    //@{
    ASAttribute Lower() const;
    ASAttribute Upper() const;
    ASAttribute Abs() const;
    ASAttribute InStr(const ASAttribute& b) const;
    ASAttribute InStr(const char* s) const;
    //@}

    // Aggregates with this attribute's domain and value; the caller owns the result until it
    // hands it to a projection.
    //@{
    ASGroupAttribute* CountDistinct() const;
    ASGroupAttribute* Count() const;
    ASGroupAttribute* Min() const;
    ASGroupAttribute* Max() const;
    ASGroupAttribute* Average() const;
    ASGroupAttribute* Sum() const;
    //@}

    // Comparisons. Between attributes "!=" is written "!=", elsewhere "<>"; equality of
    // attributes puts the right one in parentheses and, when either side bears the outer-join
    // mark, becomes an outer-join condition. A null typed value gives " IS NULL " (==),
    // " IS NOT NULL " (!=) or the never-true " 0 = 1 ". A null text throws AException.
    //@{
    ASComparison operator==(const ASAttribute& b) const;
    ASComparison operator!=(const ASAttribute& b) const;
    ASComparison operator<(const ASAttribute& b) const;
    ASComparison operator>(const ASAttribute& b) const;
    ASComparison operator<=(const ASAttribute& b) const;
    ASComparison operator>=(const ASAttribute& b) const;
    ASComparison operator==(const char* s) const;
    ASComparison operator!=(const char* s) const;
    ASComparison operator<(const char* s) const;
    ASComparison operator>(const char* s) const;
    ASComparison operator<=(const char* s) const;
    ASComparison operator>=(const char* s) const;
    ASComparison operator==(int n) const;
    ASComparison operator!=(int n) const;
    ASComparison operator<(int n) const;
    ASComparison operator>(int n) const;
    ASComparison operator<=(int n) const;
    ASComparison operator>=(int n) const;
    ASComparison operator==(double x) const;
    ASComparison operator!=(double x) const;
    ASComparison operator<(double x) const;
    ASComparison operator>(double x) const;
    ASComparison operator<=(double x) const;
    ASComparison operator>=(double x) const;
    ASComparison operator==(const basic_type& v) const;
    ASComparison operator!=(const basic_type& v) const;
    ASComparison operator<(const basic_type& v) const;
    ASComparison operator>(const basic_type& v) const;
    ASComparison operator<=(const basic_type& v) const;
    ASComparison operator>=(const basic_type& v) const;
    //@}

    // Keyword predicates; each names this attribute's domain only. A null text throws
    // AException.
    // Between includes both bounds (typed values as value literals, a null one as NULL); In and
    // NotIn take b's text as the list or subquery; an escape character of 0 adds no ESCAPE clause.
    //@{
    ASComparison Between(const ASAttribute& lo, const ASAttribute& hi) const;
    ASComparison Between(const char* lo, const char* hi) const;
    ASComparison Between(const basic_type& lo, const basic_type& hi) const;
    ASComparison Between(int lo, int hi) const;
    ASComparison Between(const double& lo, const double& hi) const;
    ASComparison In(const ASAttribute& b) const;
    ASComparison NotIn(const ASAttribute& b) const;
    ASComparison IsNull() const;
    ASComparison IsNotNull() const;
    ASComparison Like(const char* pattern, char esc) const;
    ASComparison NotLike(const char* pattern, char esc) const;
    //@}
    // Values beginning with b's value.
    ASComparison Like(const ASAttribute& b, char esc) const;
    // Intersection of this geometry with the polygon whose ring is given as well-known text.
    ASComparison IntersectGeo(const Str& ring) const;

    // Descending order on this attribute.
    ASOrder operator-() const;
    // An assignment of e to this attribute; e must outlive the setter's rendering.
    ASSetter Set(const ASExpression& e) const;

  protected:
    // Replaces the encryption buffer by a zeroed one of the bound value's GetSize() + 1 bytes;
    // without a value there is none.
    void ReallocateBuffer();

    // Application type tag, see ACType().
    int acType_ = 0;
    // Column name, see Name().
    Str name_;
    // Display label, see Label().
    Str label_;
    // KeyFlag bits.
    int keyFlags_ = 0;
    // Null indicator the domain sets, see IsNullFlag().
    std::int16_t nullIndicator_ = 0;
    // Encryption buffer, see EncryptionBuffer().
    std::unique_ptr<char[]> encBuffer_;
    // Size of the encryption buffer in bytes, 0 without one.
    std::size_t encSize_ = 0;
};

#endif
