// The record class the guide's examples share: one row of the table `guide_item`.
#ifndef SQLREL_GUIDE_ITEM_H
#define SQLREL_GUIDE_ITEM_H

#include "sqlrel/sqlrel.h"

struct Item : ASDomain {
    Item() : ASDomain(Str("guide_item"), Str("Item")) {
        AddColumn(aId, id);
        AddColumn(aName, name);
        AddColumn(aPrice, price);
    }
    ASInt id;
    ASVStr name{40};  // 40 bytes of UTF-8
    ASDouble price;
    ASAttribute aId{Str("id"), Str("Id"), 0, ASAttribute::Key};
    ASAttribute aName{Str("name")};
    ASAttribute aPrice{Str("price")};
};

// Makes the table afresh and puts one teapot in it. DDL ends the session's open transaction
// on the server (an implicit COMMIT); the INSERT runs in the transaction after it.
inline void CreateItemTable(ASSession& session) {
    Str drop("DROP TABLE IF EXISTS guide_item");
    session.Execute(drop);
    Str create("CREATE TABLE guide_item (id INT PRIMARY KEY, name VARCHAR(40), price DOUBLE)");
    session.Execute(create);
    Item teapot;
    teapot.id = 1;
    teapot.name = "Teapot";
    teapot.price = 24.5;
    session.Insert(teapot);
    session.Commit();
}

#endif
