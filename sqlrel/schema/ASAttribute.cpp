/*
 * Implements the column attribute's copying, registration and rendering. Register() binds a value
 * and a domain and, for encrypted columns, sizes a buffer from that value. Copies get a zeroed
 * buffer of their own instead of sharing the source's.
 */
#include "sqlrel/schema/ASAttribute.h"

#include <utility>

#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/schema/Identifier.h"
#include "sqlrel/types/ASData.h"

ASAttribute::ASAttribute() = default;

ASAttribute::ASAttribute(Str name) : name_(std::move(name)) {}

ASAttribute::ASAttribute(Str name, Str label, int acType, int keyFlags)
    : acType_(acType), name_(std::move(name)), label_(std::move(label)), keyFlags_(keyFlags) {}

ASAttribute::ASAttribute(const ASAttribute& other)
    : ASSimpleAttribute(other),
      acType_(other.acType_),
      name_(other.name_),
      label_(other.label_),
      keyFlags_(other.keyFlags_),
      nullIndicator_(other.nullIndicator_) {
    // ReallocateBuffer() reads the copied value, so it runs after the base copy; the new buffer is
    // zeroed, not filled with the source's bytes.
    if (other.encBuffer_) ReallocateBuffer();
}

ASAttribute& ASAttribute::operator=(const ASAttribute& other) {
    if (this == &other) return *this;
    ASSimpleAttribute::operator=(other);
    acType_ = other.acType_;
    name_ = other.name_;
    label_ = other.label_;
    keyFlags_ = other.keyFlags_;
    nullIndicator_ = other.nullIndicator_;
    // The old buffer goes first, so copying from an attribute without one leaves none.
    encBuffer_.reset();
    encSize_ = 0;
    if (other.encBuffer_) ReallocateBuffer();
    return *this;
}

ASAttribute::~ASAttribute() = default;

// A buffer is sized from the bound value; without a value there is nothing to size it from,
// and the attribute stays without one.
void ASAttribute::ReallocateBuffer() {
    encBuffer_.reset();
    encSize_ = 0;
    if (!value_) return;
    // A value whose GetSize() is 20 gives a 21-byte zeroed buffer.
    encSize_ = static_cast<std::size_t>(value_->GetSize()) + 1;
    encBuffer_.reset(new char[encSize_]());
}

ASAttribute* ASAttribute::Register(ASData* value, ASDomain* domain) {
    value_ = value;
    domain_ = domain;
    // Registering again drops any earlier buffer; only an encrypted column gets a new one.
    encBuffer_.reset();
    encSize_ = 0;
    if (IsEncrypted()) ReallocateBuffer();
    return this;
}

Str ASAttribute::Query() const {
    // An attribute without a domain renders its name unquoted, so expression text passes through
    // unchanged.
    if (!domain_) return name_;
    Str text = domain_->Alias();
    text << ".";
    Identifier::AppendQuoted(text, name_, Identifier::kMark, Identifier::kMark);
    return text;
}

Str ASAttribute::SimpleQuery() const {
    return name_;
}

ASGroupAttribute ASAttribute::Expression(Str& text) const {
    return ASGroupAttribute(text, domain_, value_);
}

ASAttribute ASAttribute::operator++() const {
    ASAttribute marked(name_);
    marked.domain_ = domain_;
    // The flags are replaced, not combined, so Key or Encrypted bits of the original are lost;
    // label and type tag are not carried either.
    marked.keyFlags_ = OuterJoin;
    return marked;
}
