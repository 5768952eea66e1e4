#ifndef INVENTORY_INVENTORY_H
#define INVENTORY_INVENTORY_H

#include <map>
#include <string>
#include <vector>

#include "sqlrel/session/ASSession.h"

// The inventory application: it creates its tables, fills them and then works with them the
// way a small shop's back office would, one step after the other, printing one line per step
// and a few short tables. Everything it changes is committed at the end of each step.
class Inventory {
  public:
    // Connects at once; debugLevel is handed to the session (2 shows every statement).
    Inventory(const std::string& connection, int debugLevel);

    // Every step; with bulk, also the bulk load of a large imported order.
    void Run(bool bulk = false);

  private:
    void CreateSchema();
    void InsertRecords();
    void SelectUpdateDelete();
    void ListItems();
    void StockReport();
    void RaisePrices();
    void RemoveDiscontinued();
    void PlaceOrders();
    void BulkLoad();
    void ArchiveSupplierChanges();
    void LegacyOrderReport();

    // The server's count of statements this session has sent, the statement asking included.
    long long Questions();
    // One line of the step log: the step's name in a column of its own, then what it did.
    static void Step(const char* name, const std::string& what);

    std::string connection_;
    int debugLevel_;
    ASSession session_;
    std::map<std::string, int> categoryIds_;
    std::vector<int> supplierIds_;
    std::map<std::string, int> itemIds_;  // by SKU
    int firstOrder_ = 0;
};

#endif
