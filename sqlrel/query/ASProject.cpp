#include "sqlrel/query/ASProject.h"

#include <algorithm>
#include <vector>

#include "basert/AException.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/schema/ASGroupAttribute.h"
#include "sqlrel/schema/Identifier.h"
#include "sqlrel/types/ASData.h"

namespace {

// Field values of this kind are large objects: the cursor owns a copy per row.
const int kLargeObjectType = 14;

}  // namespace

ASProject::ASProject() : prefix_(Identifier::kMark), suffix_(Identifier::kMark) {}

ASProject::~ASProject() {
    for (const ASSimpleAttribute* g : owned_) delete g;
}

void ASProject::AppendSelectItem(const ASSimpleAttribute& a) {
    if (!projection_.IsEmpty() && projection_ != "DISTINCT ") projection_ << ", ";
    projection_ << a.Query();
}

ASProject& ASProject::operator<<(const ASAttribute& a) {
    AppendSelectItem(a);
    if (!group_.IsEmpty()) group_ << ", ";
    group_ << a.Query();
    // A function result has no field value and is never a large object.
    if (a.Data() && a.Data()->GetType() == kLargeObjectType)
        largeObjects_.push_back(static_cast<int>(attributes_.size()));
    attributes_.push_back(&a);
    AddDomain(a.Domain());
    return *this;
}

ASProject& ASProject::operator<<(const ASGroupAttribute& g) {
    AppendSelectItem(g);
    attributes_.push_back(&g);
    AddDomain(g.Domain());
    return *this;
}

ASProject& ASProject::operator<<(const ASGroupAttribute* g) {
    if (!g) throw AException("Null group attribute for ASProject::operator<<(). ");
    owned_.push_back(g);
    return *this << *g;
}

void ASProject::Distinct() {
    projection_ << "DISTINCT ";
}

void ASProject::Clear() {
    projection_ = Str();
    group_ = Str();
    attributes_.clear();
    domains_.clear();
    correlated_.clear();
    largeObjects_.clear();
    outerJoins_.clear();
    outerConditions_.clear();
}

ASProject& ASProject::operator=(const ASProject& other) {
    if (this != &other) {
        projection_ = other.projection_;
        group_ = other.group_;
        attributes_ = other.attributes_;
        // The positions describe the attribute list, so they travel with it.
        largeObjects_ = other.largeObjects_;
        domains_ = other.domains_;
        correlated_ = other.correlated_;
    }
    return *this;
}

void ASProject::setKW(const Str& prefix, const Str& suffix) const {
    prefix_ = prefix;
    suffix_ = suffix;
}

void ASProject::AddDomain(ASDomain* d) {
    if (std::find(domains_.begin(), domains_.end(), d) == domains_.end()) domains_.push_back(d);
}

void ASProject::Correlate(ASDomain* d) {
    if (std::find(correlated_.begin(), correlated_.end(), d) == correlated_.end()) correlated_.push_back(d);
}

void ASProject::SetOuterJoins(const ASComparison& c) {
    // Copy before replacing, in one step, so the two lists always have the same length.
    ASOuterJoinList joins(c.OuterJoins());
    ASConditionList conditions(c.OuterConditions());
    outerJoins_.swap(joins);
    outerConditions_.swap(conditions);
}

bool ASProject::AppendTableList(std::string& r, bool parenthesised) const {
    // Assembled in a std::string, which knows its length: a Str counts its text at every append.
    const std::size_t start = r.size();
    for (ASDomain* d : domains_) {
        if (!d || std::find(correlated_.begin(), correlated_.end(), d) != correlated_.end()) continue;
        bool joined = std::any_of(outerJoins_.begin(), outerJoins_.end(),
                                  [d](const std::pair<ASDomain*, ASDomain*>& p) { return p.second == d; });
        if (joined) continue;
        if (parenthesised) {
            r += r.size() == start ? "(" : ", ";
        } else if (r.size() != start) {
            r += ", ";
        }
        d->AppendQuery(r, prefix_, suffix_);
    }
    if (parenthesised && r.size() != start) r += ")";
    if (outerJoins_.empty()) return r.size() != start;

    for (const auto& p : outerJoins_) {
        if (!p.second) throw AException("Outer join without a domain to join in ASProject::JoinQuery(). ");
    }
    // One ON clause per joined domain, in the order the domains are first met; all conditions
    // on that domain go into its clause, joined by " AND ".
    bool firstClause = true;
    for (auto j = outerJoins_.begin(); j != outerJoins_.end(); ++j) {
        ASDomain* joined = j->second;
        const bool metBefore =
            std::any_of(outerJoins_.begin(), j,
                        [joined](const std::pair<ASDomain*, ASDomain*>& p) { return p.second == joined; });
        if (metBefore) continue;
        if (!firstClause) r += ")";
        firstClause = false;
        r += " LEFT JOIN ";
        joined->AppendQuery(r, prefix_, suffix_);
        r += " ON (";
        bool first = true;
        auto condition = outerConditions_.begin();
        for (const auto& p : outerJoins_) {
            if (p.second == joined) {
                if (!first) r += " AND ";
                r += condition->str();
                first = false;
            }
            ++condition;
        }
    }
    r += ")";
    return true;
}

namespace {

// The text as a Str; null when there was nothing to name.
Str TableListText(const std::string& text, bool named) {
    return named ? Str(text.data(), text.size()) : Str();
}

}  // namespace

void ASProject::AppendJoinQuery(std::string& out) const {
    AppendTableList(out, true);
}

Str ASProject::JoinQuery() const {
    std::string text;
    text.reserve(128);
    const bool named = AppendTableList(text, true);
    return TableListText(text, named);
}

Str ASProject::JoinForDeleteQuery() const {
    std::string text;
    text.reserve(128);
    const bool named = AppendTableList(text, false);
    return TableListText(text, named);
}

Str ASProject::ProjectForLimitInternalQuery() const {
    Str r;
    int i = 0;
    for (const ASSimpleAttribute* a : attributes_) {
        ++i;
        if (i > 1) r << ", ";
        r << a->Query() << " AS Q" << i;
    }
    return r;
}

Str ASProject::ProjectForLimitQuery() const {
    Str r;
    for (int i = 1; i <= static_cast<int>(attributes_.size()); ++i) {
        if (i > 1) r << ", ";
        r << "ALIAS.Q" << i;
    }
    return r;
}
