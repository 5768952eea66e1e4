#include "sqlrel/schema/ASDomain.h"

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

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
#include "sqlrel/types/ASVStr.h"

namespace {

const char* const kCopyLabel = "COPY";
const char* const kIncompatible = "Incompatible types in ASDomain::operator=(). ";

const char* const kNoValue = "ASDomain: listed attribute has no field value. ";

// Every operation that visits the list needs each attribute registered with a field value.
const ASAttribute& Listed(const ASAttribute* attribute) {
    if (!attribute) throw AException(kNoValue);
    return *attribute;
}

ASData& ValueOf(const ASAttribute* attribute) {
    if (!Listed(attribute).Data()) throw AException(kNoValue);
    return *attribute->Data();
}

// A new field value of the class the source's type codes call for, holding the source's value.
std::unique_ptr<ASData> CopyValue(const ASData& source) {
    switch (source.GetType()) {
        case 1: {
            auto v = std::make_unique<ASInt>();
            *v = Int(static_cast<int>(dynamic_cast<const Int&>(source)));
            return v;
        }
        case 2: {
            auto v = std::make_unique<ASDouble>();
            *v = Double(static_cast<double>(dynamic_cast<const Double&>(source)));
            return v;
        }
        case 29: {
            auto v = std::make_unique<ASDCurrency>();
            *v = Double(static_cast<double>(dynamic_cast<const Double&>(source)));
            return v;
        }
        case 16: {
            auto v = std::make_unique<ASInt64>();
            *v = Int64(static_cast<long long>(dynamic_cast<const Int64&>(source)));
            return v;
        }
        case 30: {
            auto v = std::make_unique<ASGuid>();
            *v = dynamic_cast<const ASGuid&>(source);
            return v;
        }
        case 12: {
            const char* text = dynamic_cast<const Str&>(source).str();
            if (source.GetDBType() == 1) {
                auto v = std::make_unique<ASVStr>(source.GetSize());
                *v = text;
                return v;
            }
            auto v = std::make_unique<ASStr>(source.GetSize());
            *v = text;
            return v;
        }
        default:
            break;
    }
    switch (source.GetDBType()) {
        case 95: {
            auto v = std::make_unique<ASRealBlob>(source.GetSize());
            *v = dynamic_cast<const ASRealBlob&>(source);
            return v;
        }
        case 85: {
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

// Assigns one field value from another of the same base type code, each class through its
// own assignment.
void AssignValue(ASData& target, const ASData& source) {
    if (target.GetType() != source.GetType()) throw AException(kIncompatible);
    try {
        switch (target.GetType()) {
            case 1:
                dynamic_cast<ASInt&>(target) = dynamic_cast<const ASInt&>(source);
                return;
            case 2:
                dynamic_cast<ASDouble&>(target) = dynamic_cast<const ASDouble&>(source);
                return;
            case 16:
                dynamic_cast<ASInt64&>(target) = dynamic_cast<const ASInt64&>(source);
                return;
            case 30:
                dynamic_cast<ASGuid&>(target) = dynamic_cast<const ASGuid&>(source);
                return;
            case 29:
                dynamic_cast<ASDCurrency&>(target) = dynamic_cast<const ASDCurrency&>(source);
                return;
            case 12:
                dynamic_cast<ASStr&>(target) = dynamic_cast<const Str&>(source).str();
                return;
            default:
                break;
        }
        switch (target.GetDBType()) {
            case 95:
                dynamic_cast<ASRealBlob&>(target) = dynamic_cast<const ASRealBlob&>(source);
                return;
            case 85:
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

ASDomain::~ASDomain() {
    if (IsCopy()) DeleteOwned();
}

bool ASDomain::IsCopy() const {
    return label_ == kCopyLabel;
}

void ASDomain::CopyAttributes(const ASDomain& source) {
    for (const ASAttribute* from : source) {
        const ASData& fromValue = ValueOf(from);
        std::unique_ptr<ASData> value = CopyValue(fromValue);
        auto attribute =
            std::make_unique<ASAttribute>(from->Name(), from->Label(), from->ACType(), from->IsKey());
        attribute->Register(value.get(), this);
        value->Bind(attribute.get());
        push_back(attribute.get());
        attribute.release();
        value.release();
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

Str ASDomain::Alias() const {
    return AliasOf(reinterpret_cast<std::intptr_t>(this));
}

// The magnitude is taken in unsigned arithmetic, so the most negative address (possible on
// 32-bit systems) does not overflow.
Str ASDomain::AliasOf(std::intptr_t address) {
    const std::uintptr_t magnitude = address < 0 ? std::uintptr_t(0) - static_cast<std::uintptr_t>(address)
                                                 : static_cast<std::uintptr_t>(address);
    return Str("T" + std::to_string(magnitude));
}

Str ASDomain::Query(const Str& prefix, const Str& suffix) const {
    // db.items becomes <p>db<s>.<p>items<s>: each part of a qualified name is quoted alone.
    Str separator(suffix.str());
    separator << "." << prefix;
    Str name(name_.str());
    Str::strReplace(name, ".", separator.str());
    Str text(prefix.str());
    text << name << suffix << " " << Alias();
    return text;
}

bool ASDomain::operator<(const ASDomain& other) const {
    auto a = begin();
    auto b = other.begin();
    for (; a != end() && b != other.end(); ++a, ++b) {
        if (!Listed(*a).IsKey()) continue;
        const basic_type& mine = ValueOf(*a);
        const basic_type& theirs = ValueOf(*b);
        if (mine < theirs) return true;
        if (!(mine == theirs)) return false;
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

ASAttribute& ASDomain::AddColumn(ASAttribute& attribute, ASData& value) {
    push_back(value.Bind(attribute.Register(&value, this)));
    return attribute;
}
