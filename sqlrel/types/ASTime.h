#ifndef SQLREL_TYPES_ASTIME_H
#define SQLREL_TYPES_ASTIME_H

#include <boost/date_time/posix_time/ptime.hpp>

#include "sqlrel/types/ASInt.h"

// 1970-01-01 00:00:00, the origin of every ASTime count.
extern const boost::posix_time::ptime time_t_epoch;

// A point in time as a signed 32-bit count of seconds since time_t_epoch (database type 100).
// Null is the Int null value -2147483648.
class ASTime : public ASInt {
  public:
    // The time seconds after time_t_epoch; -2147483648 gives null.
    explicit ASTime(int seconds);
    // A copy has the count and stays bound to the same attribute.
    ASTime(const ASTime& other) = default;
    // Same rules as the assignment from an ASInt; the binding stays.
    ASTime& operator=(const ASTime& other);
    ~ASTime() override;

    // "YYYY-MM-DD hh:mm:ss", or "NULL" when null.
    Str getstr() const override;
    int GetDBType() const override;

    Int& operator=(const Int& other) override;
    Int& operator=(const ASInt& other) override;
    bool operator==(const Int& other) const override;
    bool operator==(int other) const override;
    // Sets the count of seconds; writes nothing when it is already equal.
    virtual Int& operator=(const int& seconds);

    // Takes a time_t; one outside what the count holds (before 1901-12-13 20:45:53 or after
    // 2038-01-19 03:14:07) throws AException instead of becoming another date.
    Int& operator=(long seconds);

    // How a text "YYYY-MM-DD hh:mm:ss" (any separators, anything after the seconds ignored)
    // reads: a time (seconds set), no time at all (short, malformed, a date that does not
    // exist, the zero date 0000-00-00) or a time outside what the 32-bit count holds.
    //@{
    enum class TextReading { Valid, Invalid, OutOfRange };
    static TextReading ReadText(const char* text, int& seconds);
    //@}

    // Seconds since time_t_epoch for such a text; null (-2147483648) for no time at all.
    // Throws AException naming the text for a time outside the range of the count.
    static int YYMMDDtoInt(const char* text);

    using ASInt::operator==;
};

#endif
