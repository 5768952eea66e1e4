// ORDBMS::old_filter's condition forms with fuzzed field texts, values, operators and bounds.
//
// Invariants: each condition appends exactly its keyword, the field, the operator and the
// value's form, or throws AException and appends nothing; a value becomes one quoted literal
// that the server reads back as the value's text; BETWEEN bounds are plain decimal numbers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "basert/AException.h"
#include "basert/Double.h"
#include "basert/Int.h"
#include "basert/Str.h"
#include "sqlrel/legacy/old_filter.h"
#include "sqlrel/types/ASStr.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace ORDBMS;

namespace {

// The text of a quoted literal as the server reads it, or false when text is not exactly one
// literal (an unescaped quote inside, or no closing quote at its end).
bool unquote(const std::string& text, std::string& value) {
    if (text.size() < 2 || text.front() != '\'') return false;
    value.clear();
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') return i + 1 == text.size();
        if (c != '\\') {
            value += c;
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
            case '0': value += '\0'; break;
            case 'n': value += '\n'; break;
            case 'r': value += '\r'; break;
            case 'Z': value += '\x1a'; break;
            default: value += text[i]; break;
        }
    }
    return false;
}

// A decimal number as printf writes it: optional minus, digits, and digits after one point.
bool plainNumber(const std::string& text) {
    std::size_t i = text[0] == '-' ? 1 : 0;
    const std::size_t digits = text.find_first_not_of("0123456789", i);
    if (digits == i) return false;
    if (digits == std::string::npos) return true;
    if (text[digits] != '.') return false;
    return digits + 1 < text.size() && text.find_first_not_of("0123456789", digits + 1) == std::string::npos;
}

// Any double, NaN and the infinities included.
double anyDouble(FuzzedDataProvider& in) {
    const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

const char* const kKeywords[3] = {" WHERE ", " AND ", " OR "};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    old_filter filter(Str("t"));
    std::string where;

    while (in.remaining_bytes() > 0) {
        const int keyword = in.ConsumeIntegralInRange(0, 2);
        const int form = in.ConsumeIntegralInRange(0, 6);
        // Every value the enumeration can hold (0..7); a cast of any other number is undefined
        // in the caller already.
        const int op = in.ConsumeIntegralInRange(0, 7);
        const std::string fieldText = in.ConsumeRandomLengthString(64);
        const Str field(fieldText.c_str());
        const std::string fieldWritten = field.str();
        const comparison c = static_cast<comparison>(op);
        const bool validOp = op >= eq && op <= ge;
        const std::string opText = validOp ? comp_string[op] : "";
        const std::string keywordText = kKeywords[keyword];

        auto condition = [&](auto&& set, auto&& andThen, auto&& orElse) {
            if (keyword == 0) set();
            if (keyword == 1) andThen();
            if (keyword == 2) orElse();
        };
        const std::size_t before = filter.WhereQuery().length();
        std::string appended;
        try {
            switch (form) {
                case 0: {  // text: written unchanged
                    const Str value(in.ConsumeRandomLengthString(64).c_str());
                    condition([&] { filter.Set(field, value, c); }, [&] { filter.And(field, value, c); },
                              [&] { filter.Or(field, value, c); });
                    FUZZ_REQUIRE(validOp);
                    appended = std::string(filter.WhereQuery().str()).substr(before);
                    FUZZ_REQUIRE(appended == keywordText + fieldWritten + opText + value.str());
                    break;
                }
                case 1:
                case 2:
                case 3: {  // a value: one quoted literal of its text, or a null form
                    Str text(in.ConsumeRandomLengthString(64).c_str());
                    Int number(in.ConsumeIntegral<int>());
                    Double real(anyDouble(in));
                    ASStr bounded(in.ConsumeIntegralInRange<unsigned int>(1u, 16u));
                    bounded = text.str();
                    const basic_type* values[] = {&text, &number, &real, &bounded, nullptr};
                    const basic_type* v = values[in.ConsumeIntegralInRange(0, 4)];
                    condition([&] { filter.Set(field, v, c); }, [&] { filter.And(field, v, c); },
                              [&] { filter.Or(field, v, c); });
                    FUZZ_REQUIRE(validOp);
                    appended = std::string(filter.WhereQuery().str()).substr(before);
                    if (!v || v->IsNull()) {
                        const std::string nullForm = c == eq   ? fieldWritten + " IS NULL "
                                                     : c == ne ? fieldWritten + " IS NOT NULL "
                                                               : std::string("0 = 1 ");
                        FUZZ_REQUIRE(appended == keywordText + nullForm);
                        break;
                    }
                    const std::string head = keywordText + fieldWritten + opText;
                    FUZZ_REQUIRE(appended.compare(0, head.size(), head) == 0);
                    std::string read;
                    FUZZ_REQUIRE(unquote(appended.substr(head.size()), read));
                    // A fixed-width text is carried without its pad blanks.
                    std::string expected = v->getstr().str();
                    if (v == &bounded) expected.erase(expected.find_last_not_of(' ') + 1);
                    FUZZ_REQUIRE(read == expected);
                    break;
                }
                case 4: {  // null tests
                    const int n = in.ConsumeIntegralInRange(0, 1);
                    const null_comparison test = static_cast<null_comparison>(n);
                    condition([&] { filter.Set(field, test); }, [&] { filter.And(field, test); },
                              [&] { filter.Or(field, test); });
                    FUZZ_REQUIRE(n == is_null || n == is_not_null);
                    appended = std::string(filter.WhereQuery().str()).substr(before);
                    FUZZ_REQUIRE(appended == keywordText + fieldWritten + null_comp_string[n]);
                    break;
                }
                case 5: {  // integer bounds
                    const int lo = in.ConsumeIntegral<int>(), hi = in.ConsumeIntegral<int>();
                    condition([&] { filter.Set(field, lo, hi); }, [&] { filter.And(field, lo, hi); },
                              [&] { filter.Or(field, lo, hi); });
                    appended = std::string(filter.WhereQuery().str()).substr(before);
                    FUZZ_REQUIRE(appended == keywordText + fieldWritten + " BETWEEN " + std::to_string(lo) + " AND " +
                                            std::to_string(hi));
                    break;
                }
                case 6: {  // real bounds: plain numbers within the six decimals written
                    const double lo = anyDouble(in), hi = anyDouble(in);
                    condition([&] { filter.Set(field, lo, hi); }, [&] { filter.And(field, lo, hi); },
                              [&] { filter.Or(field, lo, hi); });
                    FUZZ_REQUIRE(std::isfinite(lo) && std::isfinite(hi));
                    appended = std::string(filter.WhereQuery().str()).substr(before);
                    const std::string head = keywordText + fieldWritten + " BETWEEN ";
                    FUZZ_REQUIRE(appended.compare(0, head.size(), head) == 0);
                    const std::string bounds = appended.substr(head.size());
                    const std::size_t and_ = bounds.find(" AND ");
                    FUZZ_REQUIRE(and_ != std::string::npos);
                    const std::string loText = bounds.substr(0, and_), hiText = bounds.substr(and_ + 5);
                    FUZZ_REQUIRE(plainNumber(loText) && plainNumber(hiText));
                    FUZZ_REQUIRE(std::fabs(std::strtod(loText.c_str(), nullptr) - lo) <= 5e-7 + std::fabs(lo) * 1e-15);
                    FUZZ_REQUIRE(std::fabs(std::strtod(hiText.c_str(), nullptr) - hi) <= 5e-7 + std::fabs(hi) * 1e-15);
                    break;
                }
            }
        } catch (const AException&) {
            // Refused: nothing appended.
            FUZZ_REQUIRE(filter.WhereQuery().length() == before);
            continue;
        }
        where += appended;
        FUZZ_REQUIRE(where == filter.WhereQuery().str());
    }
    FUZZ_REQUIRE(filter.Query() == Str(("SELECT * FROM t" + where).c_str()));
    return 0;
}
