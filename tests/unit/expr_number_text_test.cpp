// Numbers in statements: the same text in every locale, and no NaN or infinity reaching a
// statement through any part of the builder.

#include <clocale>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Double.h"
#include "basert/NumberText.h"
#include "basert/Str.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASExpression.h"
#include "sqlrel/expr/Literal.h"
#include "sqlrel/legacy/old_filter.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASInt.h"
#include "support/SqlText.h"

namespace {

using sqltext::S;

// Switches the program's locale (all categories) for one test, as an application calling
// setlocale(LC_ALL, "") under that locale does.
class LocaleSwitch {
  public:
    explicit LocaleSwitch(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
        active_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleSwitch() { std::setlocale(LC_ALL, previous_.c_str()); }
    bool active() const { return active_; }

  private:
    std::string previous_;
    bool active_ = false;
};

class NumberTable : public ASDomain {
  public:
    NumberTable() : ASDomain(Str("nums"), Str("")) {
        AddColumn(aA, a);
        AddColumn(aId, id);
    }
    ASDouble a;
    ASInt id;
    ASAttribute aA{Str("a")}, aId{Str("id")};
};

TEST(StatementNumbers, NumbersKeepTheirPointUnderADecimalCommaLocale) {
    LocaleSwitch german("de_DE.UTF-8");
    if (!german.active()) GTEST_SKIP() << "de_DE.UTF-8 is not generated (scripts/deps.sh makes it)";
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");

    Str s;
    s << 12.34;
    EXPECT_EQ(S(s), "12.34");
    EXPECT_EQ(S(Double(0.5).getstr()), "0.5");
    double d = 0;
    ASSERT_TRUE(NumberText::ReadDouble("12.34", d));
    EXPECT_EQ(d, 12.34);

    NumberTable t;
    const std::string alias = S(t.Alias());
    EXPECT_EQ(S((t.aA < 1.5).Query()), alias + ".`a`<1.5");
    t.a = Double(1.5);
    EXPECT_EQ(S(ValueLiteral(t.a)), "1.5");
    ORDBMS::old_filter f(Str("t"));
    f.Set("f", 1.5, 2.0);
    EXPECT_EQ(S(f.WhereQuery()), " WHERE f BETWEEN 1.500000 AND 2.000000");

    // A row's text reads back whole.
    std::string twelve("12.34"), one("1");
    char* row[2] = {&twelve[0], &one[0]};
    unsigned long lengths[2] = {5, 1};
    ASSession::StoreRow(t, row, lengths, 2);
    EXPECT_EQ(static_cast<double>(t.a), 12.34);
}

// Every way a double reaches a statement refuses NaN and the infinities before any text is
// made: the predicates, BETWEEN, literals, comparisons of values, expressions and setters,
// and the legacy filter.
TEST(StatementNumbers, NonFiniteNumbersReachNoStatement) {
    for (double x : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        NumberTable t;
        ASDouble v;
        v = Double(x);
        Double raw(x);
        ASDouble one;
        one = Double(1.0);
        const std::vector<std::function<void()>> uses = {
            [&] { (void)(t.aA < x); },
            [&] { (void)(t.aA == x); },
            [&] { (void)t.aA.Between(x, 1.0); },
            [&] { (void)t.aA.Between(static_cast<const basic_type&>(one), static_cast<const basic_type&>(v)); },
            [&] { (void)(t.aA == static_cast<const basic_type&>(v)); },
            [&] { (void)(t.aA <= static_cast<const basic_type&>(raw)); },
            [&] { (void)ValueLiteral(v); },
            [&] { (void)v.EQ(one); },
            [&] { (void)one.LT(raw); },
            [&] { (void)ASExpression(static_cast<const basic_type&>(v)); },
            [&] { (void)(t.aA + static_cast<const basic_type&>(raw)); },
            [&] { (void)(ASExpression(t.aA) * static_cast<const basic_type&>(v)); },
            [&] { ORDBMS::old_filter f(Str("t")); f.Set("f", x, 1.0); },
            [&] { ORDBMS::old_filter f(Str("t")); f.Set("f", &v, ORDBMS::eq); },
        };
        for (std::size_t i = 0; i < uses.size(); ++i)
            EXPECT_THROW(uses[i](), AException) << "use " << i << " with " << x;
    }
}

}  // namespace
