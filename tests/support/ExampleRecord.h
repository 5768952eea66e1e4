#ifndef SQLREL_TESTS_SUPPORT_EXAMPLERECORD_H
#define SQLREL_TESTS_SUPPORT_EXAMPLERECORD_H

#include "basert/Str.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/types/ASBlob.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASGuid.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ASVStr.h"

// A record class as an application writes one: one field value and one attribute per
// column, each declared in the constructor with AddColumn, in column order. The table name
// is a parameter so that server tests can give every test its own table.
//
//   id       INT             key, auto-increment
//   code     CHAR(8)
//   name     VARCHAR(40)
//   price    DOUBLE
//   amount   DECIMAL(15,2)
//   created  DATETIME
//   counter  BIGINT
//   ref      a 16-byte identifier
//   payload  binary, at most 16 bytes
class ExampleRecord : public ASDomain {
  public:
    explicit ExampleRecord(const Str& table = Str("example_record")) : ASDomain(table, Str("Example")) {
        AddColumn(aId, id);
        AddColumn(aCode, code);
        AddColumn(aName, name);
        AddColumn(aPrice, price);
        AddColumn(aAmount, amount);
        AddColumn(aCreated, created);
        AddColumn(aCounter, counter);
        AddColumn(aRef, ref);
        AddColumn(aPayload, payload);
    }

    // A copy is a record of the same table with the same field values. The domain's own copy
    // semantics (a self-owning "COPY" domain) are for ASDomain objects; a record class keeps
    // its members and assigns the values pairwise.
    ExampleRecord(const ExampleRecord& other) : ExampleRecord(other.Name()) { ASDomain::operator=(other); }
    ExampleRecord& operator=(const ExampleRecord& other) {
        ASDomain::operator=(other);
        return *this;
    }

    ASInt id;
    ASStr code{8};
    ASVStr name{40};
    ASDouble price;
    ASDCurrency amount;
    ASTime created{0};
    ASInt64 counter;
    ASGuid ref;
    ASBlob payload{16};

    ASAttribute aId{Str("id"), Str("Id"), 0, ASAttribute::Key | ASAttribute::AutoIncrement};
    ASAttribute aCode{Str("code"), Str("Code"), 0, 0};
    ASAttribute aName{Str("name"), Str("Name"), 0, 0};
    ASAttribute aPrice{Str("price"), Str("Price"), 0, 0};
    ASAttribute aAmount{Str("amount"), Str("Amount"), 0, 0};
    ASAttribute aCreated{Str("created"), Str("Created"), 0, 0};
    ASAttribute aCounter{Str("counter"), Str("Counter"), 0, 0};
    ASAttribute aRef{Str("ref"), Str("Ref"), 0, 0};
    ASAttribute aPayload{Str("payload"), Str("Payload"), 0, 0};
};

#endif
