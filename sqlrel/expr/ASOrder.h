#ifndef SQLREL_EXPR_ASORDER_H
#define SQLREL_EXPR_ASORDER_H

#include "basert/Str.h"

class ASAttribute;
class ASGroupAttribute;

// An ORDER BY list without the keyword: items separated by ", ".
class ASOrder {
  public:
    // An order of the given items, e.g. "a.x DESC".
    ASOrder(const Str& text);
    // Copies the items.
    //@{
    ASOrder(const ASOrder& other) = default;
    ASOrder& operator=(const ASOrder& other);
    //@}

    // The items, separated by ", ".
    Str Query() const { return text_; }
    // Appends ", " when there is text already, then the item.
    ASOrder& operator<<(Str& item);

  private:
    Str text_;
};

// A new order: the order's items, then the attribute ascending or descending.
ASOrder operator+(const ASOrder& order, const ASAttribute& a);
ASOrder operator-(const ASOrder& order, const ASAttribute& a);
// Grows the order itself by the group attribute ascending or descending.
ASOrder& operator+(ASOrder& order, ASGroupAttribute& g);
ASOrder& operator-(ASOrder& order, ASGroupAttribute& g);

#endif
