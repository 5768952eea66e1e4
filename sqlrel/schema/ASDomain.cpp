#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/schema/Identifier.h"

#include "sqlrel/types/TypeCodes.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "basert/AException.h"
#include "basert/Double.h"
#include "basert/Int.h"
#include "basert/Int64.h"
#include "sqlrel/types/ASBlob.h"
#include "sqlrel/types/ASData.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASGeometry.h"
#include "sqlrel/types/ASGuid.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASRealBlob.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ASVStr.h"

namespace {

const char* const kCopyLabel = "COPY";
const char* const kIncompatible = "Incompatible types in ASDomain::operator=(). ";

const char* const kNoValue = "ASDomain: listed attribute has no field value. ";

[[noreturn]] __attribute__((noinline, cold)) void NoValue() {
    throw AException(kNoValue);
}

// Every operation that visits the list needs each attribute registered with a field value.
// (Inline, with the throw kept out of line: the order of cached records calls these for
// every attribute of every comparison.)
inline const ASAttribute& Listed(const ASAttribute* attribute) {
    if (!attribute) NoValue();
    return *attribute;
}

inline ASData& ValueOf(const ASAttribute* attribute) {
    ASData* value = Listed(attribute).Data();
    if (!value) NoValue();
    return *value;
}

// A new field value of the class the source's type codes call for, holding the source's value.
std::unique_ptr<ASData> CopyValue(const ASData& source) {
    switch (source.GetType()) {
        case ASTypeCode::Int: {
            auto v = std::make_unique<ASInt>();
            *v = Int(static_cast<int>(dynamic_cast<const Int&>(source)));
            return v;
        }
        case ASTypeCode::Double: {
            auto v = std::make_unique<ASDouble>();
            *v = Double(static_cast<double>(dynamic_cast<const Double&>(source)));
            return v;
        }
        case ASTypeCode::Currency: {
            auto v = std::make_unique<ASDCurrency>();
            *v = Double(static_cast<double>(dynamic_cast<const Double&>(source)));
            return v;
        }
        case ASTypeCode::Int64: {
            auto v = std::make_unique<ASInt64>();
            *v = Int64(static_cast<long long>(dynamic_cast<const Int64&>(source)));
            if (source.IsNull()) v->SetNull();  // a NULL column stays NULL in the copy
            return v;
        }
        case ASTypeCode::Guid: {
            auto v = std::make_unique<ASGuid>();
            *v = dynamic_cast<const ASGuid&>(source);
            return v;
        }
        case ASTypeCode::Text: {
            const char* text = dynamic_cast<const Str&>(source).str();
            // A NULL column stays NULL in the copy instead of turning into blanks.
            if (source.GetDBType() == ASDBType::VStr) {
                auto v = std::make_unique<ASVStr>(source.GetSize());
                *v = text;
                if (source.IsNull()) v->SetNull();
                return v;
            }
            auto v = std::make_unique<ASStr>(source.GetSize());
            *v = text;
            if (source.IsNull()) v->SetNull();
            return v;
        }
        default:
            break;
    }
    switch (source.GetDBType()) {
        case ASDBType::RealBlob: {
            auto v = std::make_unique<ASRealBlob>(source.GetSize());
            *v = dynamic_cast<const ASRealBlob&>(source);
            return v;
        }
        case ASDBType::Geometry: {
            auto v = std::make_unique<ASGeometry>(static_cast<unsigned short>(source.GetSize()));
            *v = dynamic_cast<const ASGeometry&>(source);
            return v;
        }
        default: {
            auto v = std::make_unique<ASBlob>(static_cast<unsigned short>(source.GetSize()));
            *v = dynamic_cast<const ASBlob&>(source);
            return v;
        }
    }
}

template <class V, class X>
using SameConst = std::conditional_t<std::is_const<V>::value, const X, X>;

// Whether v is exactly of class X, by the address of its type information: the library's own
// classes have theirs here, and comparing addresses spares the name comparison a mismatch
// costs. A false answer is only ever slower (the callers fall back to dynamic_cast).
template <class X, class V>
bool IsExactly(V& v) {
    return &typeid(v) == &typeid(X);
}

// dynamic_cast<T&>(v), without the dynamic_cast when v is exactly one of the classes Exact:
// across these hierarchies (virtual bases, type names compared between libraries) a
// dynamic_cast costs more than the rest of a cache hit. Any other class, an application's
// own subclass say, takes the dynamic_cast and its std::bad_cast.
template <class T, class... Exact, class V>
T& As(V& v) {
    T* fast = nullptr;
    (void)((IsExactly<Exact>(v) && (fast = &static_cast<SameConst<V, Exact>&>(v), true)) || ...);
    return fast ? *fast : dynamic_cast<T&>(v);
}

// Assigns source to target when both are exactly X; false otherwise.
template <class X>
bool AssignExactly(ASData& target, const ASData& source) {
    if (!IsExactly<X>(target) || !IsExactly<X>(source)) return false;
    static_cast<X&>(target) = static_cast<const X&>(source);
    return true;
}

// The number of an ASInt or ASTime, whose order and equality with each other are those of
// the plain int; nullptr for a value of any other class.
const Int* PlainInt(const ASData& v) {
    if (IsExactly<ASInt>(v)) return &static_cast<const ASInt&>(v);
    if (IsExactly<ASTime>(v)) return &static_cast<const ASTime&>(v);
    return nullptr;
}

// Assigns one field value from another of the same base type code, each class through its
// own assignment.
void AssignValue(ASData& target, const ASData& source) {
    // The usual pair in a cache hit, two values of one of the library's number classes, takes
    // no virtual call to learn the type codes.
    if (AssignExactly<ASInt>(target, source) || AssignExactly<ASDouble>(target, source) ||
        AssignExactly<ASInt64>(target, source))
        return;
    const int type = target.GetType();
    if (type != source.GetType()) throw AException(kIncompatible);
    try {
        switch (type) {
            case ASTypeCode::Int:
                As<ASInt, ASInt, ASTime>(target) = As<const ASInt, ASInt, ASTime>(source);
                return;
            case ASTypeCode::Double:
                As<ASDouble, ASDouble>(target) = As<const ASDouble, ASDouble>(source);
                return;
            case ASTypeCode::Int64:
                As<ASInt64, ASInt64>(target) = As<const ASInt64, ASInt64>(source);
                return;
            case ASTypeCode::Guid:
                As<ASGuid, ASGuid>(target) = As<const ASGuid, ASGuid>(source);
                return;
            case ASTypeCode::Currency:
                As<ASDCurrency, ASDCurrency>(target) = As<const ASDCurrency, ASDCurrency>(source);
                return;
            case ASTypeCode::Text: {
                ASStr& text = As<ASStr, ASVStr, ASStr>(target);
                text = As<const Str, ASVStr, ASStr>(source).str();
                if (source.IsNull()) text.SetNull();  // NULL stays NULL, not an empty text
                return;
            }
            default:
                break;
        }
        switch (target.GetDBType()) {
            case ASDBType::RealBlob:
                dynamic_cast<ASRealBlob&>(target) = dynamic_cast<const ASRealBlob&>(source);
                return;
            case ASDBType::Geometry:
                dynamic_cast<ASGeometry&>(target) = dynamic_cast<const ASGeometry&>(source);
                return;
            default:
                dynamic_cast<ASBlob&>(target) = dynamic_cast<const ASBlob&>(source);
                return;
        }
    } catch (const std::bad_cast&) {
        // Same base type code but classes that cannot be assigned to each other (a geometry
        // and a plain binary value, for instance).
        throw AException(kIncompatible);
    }
}

}  // namespace

ASDomain::ASDomain() = default;

ASDomain::ASDomain(Str name, Str label) : name_(std::move(name)), label_(std::move(label)) {}

ASDomain::ASDomain(const ASDomain& other) : AttributeList(), name_(other.name_), label_(kCopyLabel) {
    try {
        CopyAttributes(other);
    } catch (...) {
        DeleteOwned();
        throw;
    }
}

ASDomain& ASDomain::operator=(const ASDomain& other) {
    if (this == &other) return *this;
    if (!empty()) {
        auto t = begin();
        auto s = other.begin();
        for (; t != end() && s != other.end(); ++t, ++s) AssignValue(ValueOf(*t), ValueOf(*s));
        return *this;
    }
    Str oldLabel = label_;
    label_ = kCopyLabel;
    try {
        CopyAttributes(other);
    } catch (...) {
        DeleteOwned();
        label_ = oldLabel;
        throw;
    }
    return *this;
}

std::vector<const ASData*> ASDomain::Values() const {
    std::vector<const ASData*> values;
    values.reserve(size());
    for (const ASAttribute* attribute : *this) values.push_back(&ValueOf(attribute));
    return values;
}

void ASDomain::AssignValues(const std::vector<const ASData*>& values) {
    auto source = values.begin();
    for (auto t = begin(); t != end() && source != values.end(); ++t, ++source) AssignValue(ValueOf(*t), **source);
}

ASDomain::ValueImage::ValueImage(const ASDomain& record) : record_(&record), count_(record.size()) {
    slots_.reserve(count_);
    for (const ASAttribute* attribute : record) {
        const ASData& v = ValueOf(attribute);
        Slot slot;
        slot.value = &v;
        if (const Int* x = PlainInt(v)) {
            slot.kind = Slot::Int;
            slot.i = int(*x);
        } else if (IsExactly<ASDouble>(v)) {
            slot.kind = Slot::Double;
            slot.d = double(static_cast<const ASDouble&>(v));
        } else if (IsExactly<ASInt64>(v)) {
            slot.kind = Slot::Int64;
            slot.ll = static_cast<long long>(static_cast<const ASInt64&>(v));
            slot.null = v.IsNull();
        } else if (IsExactly<ASVStr>(v) || IsExactly<ASStr>(v)) {
            const char* text = static_cast<const Str&>(static_cast<const ASStr&>(v)).str();
            const std::size_t length = std::strlen(text);
            slot.kind = Slot::Text;
            slot.null = v.IsNull();
            slot.length = static_cast<std::uint32_t>(length);
            if (slot.length != length) {  // beyond any column's size: taken from the record
                slot.kind = Slot::Other;
                slot.length = 0;
            } else {
                slots_.push_back(slot);
                const std::size_t first = slots_.size();
                slots_.resize(first + (length + sizeof(Slot)) / sizeof(Slot));
                std::memcpy(&slots_[first], text, length + 1);
                continue;
            }
        }
        slots_.push_back(slot);
    }
}

void ASDomain::AssignImage(const ValueImage& image) {
    using Slot = ValueImage::Slot;
    const Slot* slot = image.slots_.data();
    std::size_t k = 0;
    for (auto t = begin(); t != end() && k < image.count_; ++t, ++k) {
        ASData& target = ValueOf(*t);
        const Slot& s = *slot;
        // A text's bytes follow its slot.
        slot += s.kind == Slot::Text ? 1 + (s.length + sizeof(Slot)) / sizeof(Slot) : 1;
        // Each class's own assignment, from a value of the class the record's value has; a
        // pair of other classes is assigned from the record's value itself.
        switch (s.kind) {
            case Slot::Int:
                if (IsExactly<ASInt>(target)) {
                    static_cast<ASInt&>(target).ASInt::operator=(Int(s.i));
                    continue;
                }
                if (IsExactly<ASTime>(target)) {
                    static_cast<ASTime&>(target).ASTime::operator=(Int(s.i));
                    continue;
                }
                break;
            case Slot::Double:
                if (IsExactly<ASDouble>(target)) {
                    static_cast<ASDouble&>(target).ASDouble::operator=(Double(s.d));
                    continue;
                }
                break;
            case Slot::Int64:
                if (IsExactly<ASInt64>(target)) {
                    Int64 v(s.ll);
                    if (s.null) v.SetNull();
                    static_cast<ASInt64&>(target).ASInt64::operator=(v);
                    continue;
                }
                break;
            case Slot::Text: {
                const char* text = reinterpret_cast<const char*>(&s + 1);
                if (IsExactly<ASVStr>(target)) {
                    ASVStr& v = static_cast<ASVStr&>(target);
                    v.ASVStr::operator=(text);
                    if (s.null) v.SetNull();
                    continue;
                }
                if (IsExactly<ASStr>(target)) {
                    ASStr& v = static_cast<ASStr&>(target);
                    v.ASStr::operator=(text);
                    if (s.null) v.SetNull();
                    continue;
                }
                break;
            }
            case Slot::Other:
                AssignValue(target, *s.value);
                continue;
        }
        // A class the image does not hold for this pair: the record's value at the same position.
        AssignValue(target, ValueOf(*std::next(image.record_->begin(), static_cast<std::ptrdiff_t>(k))));
    }
}

ASDomain::~ASDomain() {
    if (IsCopy()) DeleteOwned();
}

bool ASDomain::IsCopy() const {
    return label_ == kCopyLabel;
}

void ASDomain::CopyAttributes(const ASDomain& source) {
    // Every attribute and value is made first and the list nodes after them, so that the nodes
    // lie side by side in memory: a record cache walks a copy's list for every comparison of
    // its ordered records. What is not yet listed is freed here if a step fails.
    std::vector<std::pair<std::unique_ptr<ASAttribute>, std::unique_ptr<ASData>>> made;
    made.reserve(source.size());
    for (const ASAttribute* from : source) {
        const ASData& fromValue = ValueOf(from);
        std::unique_ptr<ASData> value = CopyValue(fromValue);
        auto attribute =
            std::make_unique<ASAttribute>(from->Name(), from->Label(), from->ACType(), from->IsKey());
        attribute->Register(value.get(), this);
        value->Bind(attribute.get());
        made.emplace_back(std::move(attribute), std::move(value));
    }
    for (auto& m : made) {
        push_back(m.first.get());
        m.first.release();
        m.second.release();
    }
}

void ASDomain::DeleteOwned() {
    for (ASAttribute* attribute : *this) {
        if (!attribute) continue;
        delete attribute->Data();
        delete attribute;
    }
    clear();
}

namespace {

// "T" and the decimal digits of an address, written into `out` (room for "T", 20 digits and a
// NUL); returns the length. The address is read unsigned: on 32-bit systems user addresses
// reach above 2^31, and the magnitude of a signed reading would give two addresses that add up
// to 2^32 the same alias.
std::size_t WriteAlias(std::uintptr_t address, char* out) {
    out[0] = 'T';
    const std::to_chars_result r = std::to_chars(out + 1, out + 21, address);
    *r.ptr = '\0';
    return static_cast<std::size_t>(r.ptr - out);
}

const std::size_t kAliasRoom = 24;

}  // namespace

Str ASDomain::Alias() const {
    return AliasOf(reinterpret_cast<std::uintptr_t>(this));
}

Str ASDomain::AliasOf(std::uintptr_t address) {
    char alias[kAliasRoom];
    const std::size_t n = WriteAlias(address, alias);
    return Str(alias, n);
}

Str ASDomain::Query(const Str& prefix, const Str& suffix) const {
    std::string text;
    AppendQuery(text, prefix, suffix);
    return Str(text.data(), text.size());
}

void ASDomain::AppendQuery(std::string& out, const Str& prefix, const Str& suffix) const {
    // db.items becomes <p>db<s>.<p>items<s>: each part of a qualified name is quoted alone.
    char alias[kAliasRoom];
    const std::size_t an = WriteAlias(reinterpret_cast<std::uintptr_t>(this), alias);
    Identifier::AppendTable(out, name_, prefix, suffix);
    out += ' ';
    out.append(alias, an);
}

bool ASDomain::operator<(const ASDomain& other) const {
    auto a = begin();
    auto b = other.begin();
    for (; a != end() && b != other.end(); ++a, ++b) {
        if (!Listed(*a).IsKey()) continue;
        const ASData& mine = ValueOf(*a);
        const ASData& theirs = ValueOf(*b);
        // Integer keys, the usual case, compare without the values' virtual calls.
        const Int* x = PlainInt(mine);
        const Int* y = x ? PlainInt(theirs) : nullptr;
        if (y) {
            if (int(*x) < int(*y)) return true;
            if (int(*x) != int(*y)) return false;
            continue;
        }
        const basic_type& m = mine;
        const basic_type& t = theirs;
        if (m < t) return true;
        if (!(m == t)) return false;
    }
    return false;
}

bool ASDomain::operator==(const ASDomain& other) const {
    bool keyMet = false;
    auto a = begin();
    auto b = other.begin();
    for (; a != end() && b != other.end(); ++a, ++b) {
        if (!Listed(*a).IsKey()) continue;
        keyMet = true;
        const basic_type& mine = ValueOf(*a);
        if (!(mine == ValueOf(*b))) return false;
    }
    return keyMet;
}

bool ASDomain::IntegerKey::operator==(const IntegerKey& other) const {
    if (count != other.count) return false;
    for (int i = 0; i < count; ++i)
        if (values[i] != other.values[i]) return false;
    return true;
}

std::size_t ASDomain::IntegerKey::Hash() const {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (int i = 0; i < count; ++i) h = (h ^ static_cast<std::uint32_t>(values[i])) * 0x100000001b3ULL;
    return static_cast<std::size_t>(h ^ (h >> 32));
}

bool ASDomain::ReadIntegerKey(IntegerKey& key) const {
    key.count = 0;
    for (const ASAttribute* attribute : *this) {
        if (!Listed(attribute).IsKey()) continue;
        const Int* x = PlainInt(ValueOf(attribute));
        if (!x || key.count == IntegerKey::kMaxColumns) return false;
        key.values[key.count++] = int(*x);
    }
    return key.count > 0;
}

void ASDomain::Trim() {
    for (ASAttribute* attribute : *this) ValueOf(attribute).Trim();
}

void ASDomain::JustifyNull() {
    for (ASAttribute* attribute : *this) {
        const bool isNull = ValueOf(attribute).IsNull();
        *attribute->IsNullFlag() = isNull ? -1 : 0;
    }
}

void ASDomain::SetNull() {
    for (ASAttribute* attribute : *this) ValueOf(attribute).SetNull();
}

void ASDomain::RequireFieldValues() const {
    for (const ASAttribute* attribute : *this) ValueOf(attribute);
}

ASAttribute& ASDomain::AddColumn(ASAttribute& attribute, ASData& value) {
    push_back(value.Bind(attribute.Register(&value, this)));
    return attribute;
}
