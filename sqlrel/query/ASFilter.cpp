/*
 * Assembles a SELECT statement from the select projection, the WHERE and HAVING texts, the hint
 * and the GROUP BY projection. Each condition handed in also adds its domains to the projection,
 * so that the FROM list names every table it uses. Exists, NotExists, Any and Select wrap Query()
 * as a sub-query for an enclosing statement.
 */
#include "sqlrel/query/ASFilter.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "basert/AException.h"

ASFilter::ASFilter() = default;

ASFilter::~ASFilter() = default;

void ASFilter::SetHint(const Str& hint) {
    // The check comes before the assignment, so a refused hint leaves the earlier hint in place.
    if (hint.findStr("*/") >= 0) throw AException("A hint may not contain \"*/\" in ASFilter::SetHint(). ");
    hint_ = hint;
}

ASProject& ASFilter::DistinctProject() {
    project_.Distinct();
    return project_;
}

void ASFilter::AddDomains(const ASDomainList& domains) {
    for (ASDomain* d : domains) project_.AddDomain(d);
}

ASFilter& ASFilter::Set(const ASComparison& c) {
    AddDomains(c.Domains());
    // Outer joins are replaced even when c has no text, so an empty condition still clears earlier
    // joins.
    project_.SetOuterJoins(c);
    // An empty condition text keeps the previous where text rather than clearing it.
    if (!c.Query().IsEmpty()) {
        Str where(" WHERE ");
        where << c.Query();
        where_ = std::move(where);
    }
    return *this;
}

ASFilter& ASFilter::Where(const ASComparison& c) {
    return Set(c);
}

Str& ASFilter::Having(const ASGroupComparison& g) {
    for (ASDomain* d : g.Domains()) project_.AddDomain(d);
    having_ << " HAVING " << g.Query();
    return having_;
}

Str& ASFilter::ConnectBy(const ASComparison& connect, const ASComparison& start) {
    // A start condition that names no domain is dropped entirely, even when it has text.
    if (!start.Domains().empty()) {
        AddDomains(start.Domains());
        where_ << " START WITH " << start.Query();
    }
    AddDomains(connect.Domains());
    where_ << " CONNECT BY PRIOR " << connect.Query();
    return where_;
}

ASFilter& ASFilter::Correlate(const ASDomain& outer) {
    project_.Correlate(const_cast<ASDomain*>(&outer));
    return *this;
}

ASComparison ASFilter::Exists() {
    Str text(" EXISTS (");
    text << Query() << ")";
    return ASComparison(text, nullptr, nullptr);
}

ASComparison ASFilter::NotExists() {
    Str text(" NOT EXISTS (");
    text << Query() << ")";
    return ASComparison(text, nullptr, nullptr);
}

ASAttribute ASFilter::Any() {
    Str text(" ANY (");
    text << Query() << ")";
    return ASAttribute(text);
}

ASAttribute ASFilter::Select() {
    return ASAttribute(Query());
}

ASFilter& ASFilter::operator=(ASFilter& other) {
    if (this != &other) {
        project_ = other.project_;
        where_ = other.where_;
        having_ = other.having_;
    }
    return *this;
}

Str ASFilter::Query() const {
    // Assembled in a std::string, which knows its length as it grows (a Str counts its text at
    // every append), with each part's length counted once, then made a Str in one copy.
    const std::size_t hintLength = hint_.length();
    const Str& projection = project_.ProjectQuery();
    const Str& implicitGroup = project_.GroupQuery();
    const Str& explicitGroup = groupBy_.GroupQuery();
    const std::size_t projectionLength = projection.length();
    const std::size_t implicitLength = implicitGroup.length();
    const std::size_t explicitLength = explicitGroup.length();
    const std::size_t whereLength = where_.length();
    const std::size_t havingLength = having_.length();
    std::string q;
    // Room for all but the table list at once, and for a typical table list.
    q.reserve(sizeof "SELECT /*+  */* FROM  GROUP BY  " + hintLength + projectionLength + whereLength +
              std::max(implicitLength, explicitLength) + havingLength + 160);
    q += "SELECT ";
    if (hintLength != 0) {
        q += "/*+ ";
        q.append(hint_.c_str(), hintLength);
        q += " */";
    }
    // With nothing projected the statement selects every column.
    if (projectionLength == 0) {
        q += '*';
    } else {
        q.append(projection.c_str(), projectionLength);
    }
    q += " FROM ";
    project_.AppendJoinQuery(q);
    if (whereLength != 0) q.append(where_.c_str(), whereLength);
    // An explicit GROUP BY projection always wins over the implicit one.
    if (explicitLength != 0) {
        q += " GROUP BY ";
        q.append(explicitGroup.c_str(), explicitLength);
    } else if (implicitLength != 0 && (implicitLength < projectionLength || havingLength != 0)) {
        q += " GROUP BY ";
        q.append(implicitGroup.c_str(), implicitLength);
    }
    if (havingLength != 0) {
        q += ' ';
        q.append(having_.c_str(), havingLength);
    }
    // The assembled text is copied into the Str with its known length, so it is not counted again.
    return Str(q.data(), q.size());
}
