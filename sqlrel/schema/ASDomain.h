#ifndef SQLREL_SCHEMA_ASDOMAIN_H
#define SQLREL_SCHEMA_ASDOMAIN_H

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "basert/Str.h"
#include "sqlrel/schema/ASAllocator.h"
#include "sqlrel/schema/ASAttribute.h"

class ASData;

// A table and, through the field values bound to its attributes, one record of it. The list
// holds the attributes in column order. A domain labelled "COPY" owns its attributes and
// their field values; any other domain owns nothing in its list.
class ASDomain : public std::list<ASAttribute*, ASAllocator<ASAttribute*> > {
  public:
    // The list the domain is.
    using AttributeList = std::list<ASAttribute*, ASAllocator<ASAttribute*> >;

    ASDomain();
    // A domain for the table name (which may be qualified, "database.table") with a label;
    // "COPY" is reserved for the copies the domain makes itself.
    ASDomain(Str name, Str label);
    // A self-contained copy labelled "COPY": new attributes and field values made from the
    // source's, owned by the copy.
    ASDomain(const ASDomain& other);
    // Assigns the field values pairwise into a non-empty domain; turns an empty one into a
    // copy of the source.
    ASDomain& operator=(const ASDomain& other);
    virtual ~ASDomain();

    // The table name as given; SimpleQuery() is the same text, for FROM lists that need no alias.
    //@{
    const Str& Name() const { return name_; }
    const Str& SimpleQuery() const { return name_; }
    //@}
    // The label as given, or "COPY" for a copy.
    const Str& Label() const { return label_; }

    // "T" and the decimal digits of this object's address.
    Str Alias() const;
    // The alias for an address read as an unsigned integer of pointer width: distinct addresses
    // give distinct aliases on every width.
    static Str AliasOf(std::uintptr_t address);
    // Table reference for a FROM list: every name part wrapped in prefix and suffix (a suffix
    // inside a part doubled, Identifier::AppendTable), then a blank and the alias.
    Str Query(const Str& prefix, const Str& suffix) const;
    // Appends the same text to a statement assembled in a std::string.
    void AppendQuery(std::string& out, const Str& prefix, const Str& suffix) const;

    // Order and equality by the key values, attributes paired by position.
    // Domains without key attributes are never equal; a key attribute without a value throws
    // AException.
    //@{
    bool operator<(const ASDomain& other) const;
    bool operator==(const ASDomain& other) const;
    //@}
    // The key values of a domain whose key is made of ASInt or ASTime values only (their order
    // is that of the plain int), in attribute order: two such domains are equal by operator<
    // exactly when their integer keys are equal. The caches index their records by it.
    struct IntegerKey {
        // Keys of more columns are not read as integer keys.
        static constexpr int kMaxColumns = 4;
        // The number of key values.
        int count = 0;
        // The key values; only the first count of them count.
        int values[kMaxColumns] = {};
        // The same number of key values, and the same values.
        bool operator==(const IntegerKey& other) const;
        // A hash for unordered containers.
        std::size_t Hash() const;
    };
    // Fills key and returns true when there are 1 to IntegerKey::kMaxColumns key attributes
    // and each holds an ASInt or ASTime; false otherwise.
    bool ReadIntegerKey(IntegerKey& key) const;

    // Trim(), SetNull() on every field value; JustifyNull() sets every attribute's null flag from
    // its value (see ASAttribute::IsNullFlag()). An attribute without a value throws AException.
    //@{
    void Trim();
    void JustifyNull();
    void SetNull();
    //@}

    // The field values in attribute order; an attribute without a value throws AException.
    std::vector<const ASData*> Values() const;

    // The field values of a record that does not change (a cache's remembered copy), taken
    // once: the numbers and texts of the library's own value classes side by side in one
    // block, the others by their address in the record. Assigning it (AssignImage) reads that
    // block instead of the record's values, which lie apart in memory, and gives the same
    // result as assigning the record. The record must outlive the image and stay unchanged.
    class ValueImage {
      public:
        // Takes the record's values as they are now.
        explicit ValueImage(const ASDomain& record);

      private:
        friend class ASDomain;
        // One per field value, in attribute order; a text's bytes and NUL fill the slots right
        // after its own.
        struct Slot {
            enum Kind : std::uint8_t { Int, Double, Int64, Text, Other };
            Kind kind = Other;
            bool null = false;
            std::uint32_t length = 0;  // Text: bytes before the NUL
            union {
                int i;
                double d;
                long long ll;
                const ASData* value;  // Other: the record's value
            };
        };
        const ASDomain* record_;
        std::size_t count_ = 0;  // field values
        std::vector<Slot> slots_;
    };

    // Throws the AException every operation of the domain throws for an attribute listed
    // without a field value (or a null entry in the list); callers that visit the list check
    // this first.
    void RequireFieldValues() const;

    // Declares one column in a single step: registers the attribute with the value and this
    // domain, binds the value to the attribute and appends the attribute. Returns the attribute.
    ASAttribute& AddColumn(ASAttribute& attribute, ASData& value);

  protected:
    // See Name().
    Str name_;
    // See Label().
    Str label_;

    // Assigns values pairwise to the field values, as operator= assigns those of another
    // domain; values holds one per attribute, as Values() gives them.
    void AssignValues(const std::vector<const ASData*>& values);
    // Assigns the image's values as operator= assigns those of the record it was taken from.
    void AssignImage(const ValueImage& image);

  private:
    bool IsCopy() const;
    void CopyAttributes(const ASDomain& source);
    void DeleteOwned();
};

#endif
