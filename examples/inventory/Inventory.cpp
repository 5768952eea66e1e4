/*
 * Runs the inventory example's steps in a fixed order against one ASSession. It builds the tables
 * from the embedded schema text, seeds categories, suppliers and items from the constant tables
 * below, and then selects, updates, deletes, reports, bulk-updates and reads the data back.
 * InsertRecords fills categoryIds_, supplierIds_ and itemIds_, which later steps read with at(),
 * and PlaceOrders sets firstOrder_ for LegacyOrderReport, so Run's order matters. Questions()
 * reads the server's statement counter before and after a piece of work to show how many
 * statements that work sent. Each step commits and prints one log line, some of them a TextTable
 * too.
 */
#include "Inventory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "sqlrel/sqlrel.h"

#include "TextTable.h"
#include "generated/Category.h"
#include "generated/Item.h"
#include "generated/Order.h"
#include "generated/OrderLine.h"
#include "generated/Supplier.h"
#include "schema_sql.h"

namespace {

// What the shop starts with.
const char* const kCategories[] = {"Tools", "Garden", "Kitchen", "Seasonal", "Lighting"};

struct SupplierSeed {
    const char* name;
    const char* country;
    double rating;  // negative: not rated yet
};
// ItemSeed::supplier indexes this array, and InsertRecords pushes the keys into supplierIds_ in
// the same order. ArchiveSupplierChanges therefore reaches the second entry, rated 4.1, through
// supplierIds_.at(1).
const SupplierSeed kSuppliers[] = {
    {"Nordic Tools", "SE", 4.5},
    {"Baltic Garden", "LT", 4.1},
    {"Kitchen Pro", "DE", -1},
};

// category must name an entry of kCategories, or categoryIds_.at throws std::out_of_range while
// seeding.
struct ItemSeed {
    const char* sku;
    const char* name;
    const char* category;
    int supplier;  // index into kSuppliers, -1 for none
    double price;
    int stock;
    int discontinued;
};
// The two rows with stock 0 and discontinued 1 are the ones RemoveDiscontinued deletes. The Garden
// rows keep that category referenced, so deleting it is refused, and no row uses Lighting, so
// deleting that category succeeds.
const ItemSeed kItems[] = {
    {"TL-0001", "Claw hammer", "Tools", 0, 12.50, 40, 0},
    {"TL-0002", "Screwdriver set", "Tools", 0, 18.90, 25, 0},
    {"TL-0003", "Cordless drill", "Tools", 0, 89.00, 8, 0},
    {"GD-0001", "Garden hose 25 m", "Garden", 1, 24.00, 30, 0},
    {"GD-0002", "Pruning shears", "Garden", -1, 15.50, 28, 0},
    {"GD-0003", "Watering can", "Garden", 1, 9.90, 0, 1},
    {"KT-0001", "Chef's knife", "Kitchen", 2, 45.00, 15, 0},
    {"KT-0002", "Cast iron pan", "Kitchen", 2, 39.00, 10, 0},
    {"KT-0003", "Egg timer", "Kitchen", -1, 4.50, 0, 1},
    {"SN-0001", "Snow shovel", "Seasonal", 0, 22.00, 5, 0},
};

// Every SKU in lines must still exist when PlaceOrders runs, or its Select finds no row and an
// exception ends the run. None of the seeded orders names a discontinued item.
struct OrderSeed {
    const char* customer;
    std::vector<std::pair<const char*, int>> lines;  // SKU and quantity
};
const OrderSeed kOrders[] = {
    {"Ada Lovelace", {{"TL-0001", 2}, {"KT-0001", 1}, {"TL-0003", 1}}},
    {"Charles Babbage", {{"GD-0001", 1}, {"GD-0002", 3}}},
    {"Grace Hopper", {{"KT-0002", 1}, {"TL-0002", 2}}},
};

// A text value as the user sees it: without the blanks that pad a fixed-width column.
std::string Text(const ASStr& value) {
    // NULL and an empty value both print as an empty text. StockReport checks IsNull itself where
    // the difference matters.
    if (value.IsNull()) return "";
    std::string s = value.str();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Always two decimals: 13.75 prints as "13.75" and 45 prints as "45.00".
std::string Money(double amount) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", amount);
    return text;
}

std::string Number(long long n) {
    return std::to_string(n);
}

// Seconds since the epoch. The updated and placed columns are stored in this form.
long Now() {
    return static_cast<long>(std::time(nullptr));
}

// The statements of schema.sql: comment lines left out, each statement ending with a
// semicolon at the end of a line.
std::vector<std::string> SchemaStatements() {
    std::vector<std::string> statements;
    std::string current;
    // Whole-line comments are dropped, and a "--" after code on the same line stays in the
    // statement.
    std::istringstream in(kSchemaSql);
    for (std::string line; std::getline(in, line);) {
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line.compare(first, 2, "--") == 0) continue;
        // Trailing blanks and carriage returns are cut, so the test below sees the true last
        // character. last is valid because the line has a non-blank character.
        const std::size_t last = line.find_last_not_of(" \t\r");
        current += line.substr(0, last + 1);
        // A statement spanning lines is joined with newlines and its final semicolon is removed,
        // e.g. "CREATE TABLE t (", "  id INT", ");" gives "CREATE TABLE t (\n  id INT\n)". A
        // semicolon inside a line does not split the statement.
        if (line[last] == ';') {
            current.pop_back();
            statements.push_back(current);
            current.clear();
        } else {
            current += '\n';
        }
    }
    // Text left over after the last semicolon is an error rather than a silently dropped
    // statement.
    if (!current.empty()) throw AException("schema.sql: the last statement has no closing semicolon");
    return statements;
}

// The columns the string-built order report selects, in its order. The cursor owns one of
// these and loads every row into it.
class OrderLineView : public ASDomain {
  public:
    // The domain is bound to inv_order_line, but LegacyOrderReport's filter joins inv_item into
    // the same result. The attribute names are the names its GetField calls ask for.
    OrderLineView() : ASDomain(Str("inv_order_line"), Str("OrderLineView")) {
        AddColumn(aLineNo, line_no);
        AddColumn(aName, name);
        AddColumn(aQty, qty);
        AddColumn(aPrice, price);
    }

    ASInt line_no;
    // 160 characters, the same width LegacyOrderReport uses for the name it copies out.
    ASVStr name{160};
    ASInt qty;
    ASDCurrency price;

    ASAttribute aLineNo{Str("line_no")};
    ASAttribute aName{Str("name")};
    ASAttribute aQty{Str("qty")};
    ASAttribute aPrice{Str("price")};
};

}  // namespace

Inventory::Inventory(const std::string& connection, int debugLevel)
    : connection_(connection), debugLevel_(debugLevel), session_(Str(connection), debugLevel, false) {
    // Used only for the greeting. operator[] on a missing key yields an empty string, so an absent
    // Database or UserName prints as nothing.
    std::map<std::string, std::string> p = ASSession::ParseConnectionString(Str(connection));
    // A missing or empty Host reads as the local server, and the port is appended only when given,
    // e.g. Host "db" and Port "3306" give "db:3306".
    std::string where = p.count("Host") && !p["Host"].empty() ? p["Host"] : "the local server";
    if (p.count("Port") && !p["Port"].empty()) where += ":" + p["Port"];
    std::printf("sqlrel inventory example: database %s on %s as %s (debug level %d)\n\n",
                p["Database"].c_str(), where.c_str(), p["UserName"].c_str(), debugLevel);
}

// The order matters. PlaceOrders sets firstOrder_ for LegacyOrderReport, and BulkLoad takes its
// order number from the same sequence after PlaceOrders.
void Inventory::Run(bool bulk) {
    CreateSchema();
    InsertRecords();
    SelectUpdateDelete();
    ListItems();
    StockReport();
    RaisePrices();
    RemoveDiscontinued();
    PlaceOrders();
    if (bulk) BulkLoad();
    ArchiveSupplierChanges();
    LegacyOrderReport();
    Step("done", "every step committed");
}

void Inventory::Step(const char* name, const std::string& what) {
    // The name is padded to nine characters so the step texts line up. Every step name used here
    // is shorter than that.
    std::printf("%-9s %s\n", name, what.c_str());
}

long long Inventory::Questions() {
    ASCursor c(&session_);
    Str show("SHOW SESSION STATUS LIKE 'Questions'");
    // Anything other than one result with a row means the counter is unavailable, and the step
    // cannot be measured.
    if (c.Statement(show) != 1 || c.Fetch() == 0) throw AException("the server reports no Questions counter");
    // Variable_name, Value.
    const ASAttribute* value = *std::next(c.OwnedDomain()->begin());
    // The counter arrives as text. std::stoll throws if it is not a number.
    return std::stoll(value->Data()->getstr().str());
}

void Inventory::CreateSchema() {
    int tables = 0;
    const std::vector<std::string> statements = SchemaStatements();
    for (const std::string& text : statements) {
        Str statement(text);
        session_.Execute(statement);
        // Only statements starting with this exact, upper-case prefix count as tables. Other
        // statements, such as the sequence, still run.
        if (text.compare(0, 13, "CREATE TABLE ") == 0) ++tables;
    }
    // One commit for the whole schema, after every statement has run.
    session_.Commit();
    Step("schema",
         Number(tables) + " tables created from schema.sql (" + Number(statements.size()) + " statements)");
}

void Inventory::InsertRecords() {
    for (const char* name : kCategories) {
        Category category;
        category.name = name;
        session_.Insert(category);
        // GetInsertId is read right after each Insert because the next insert would replace it
        // with that row's AUTO_INCREMENT key.
        categoryIds_[name] = session_.GetInsertId();
    }
    for (const SupplierSeed& seed : kSuppliers) {
        Supplier supplier(&session_);
        supplier.name = seed.name;
        supplier.country = seed.country;
        // A negative seed rating becomes SQL NULL, so an unrated supplier is not stored as a
        // rating below zero.
        if (seed.rating < 0)
            supplier.rating.SetNull();
        else
            supplier.rating = seed.rating;
        session_.Insert(supplier);
        supplierIds_.push_back(session_.GetInsertId());
    }
    for (const ItemSeed& seed : kItems) {
        Item item;
        item.sku = seed.sku;
        item.name = seed.name;
        // Categories are inserted first because items refer to them by key.
        item.category_id = categoryIds_.at(seed.category);
        if (seed.supplier < 0)
            item.supplier_id.SetNull();
        else
            item.supplier_id = supplierIds_.at(seed.supplier);
        item.price = seed.price;
        item.stock = seed.stock;
        item.discontinued = seed.discontinued;
        item.updated = Now();
        session_.Insert(item);
        itemIds_[seed.sku] = session_.GetInsertId();
    }
    session_.Commit();
    // itemIds_ is ordered by SKU, not by key, so the lowest and highest keys need a scan. The scan
    // relies on kItems being non-empty.
    int lowest = itemIds_.begin()->second, highest = lowest;
    for (const auto& item : itemIds_) {
        lowest = std::min(lowest, item.second);
        highest = std::max(highest, item.second);
    }
    Step("insert", Number(categoryIds_.size()) + " categories, " + Number(supplierIds_.size()) +
                       " suppliers, " + Number(itemIds_.size()) + " items; item keys " + Number(lowest) +
                       ".." + Number(highest) + " from AUTO_INCREMENT");
}

void Inventory::SelectUpdateDelete() {
    Item drill;
    drill.id = itemIds_.at("TL-0003");
    // Select fills every field of the row whose id is set, and returns the number of rows it
    // found.
    if (session_.Select(drill) != 1) throw AException("item TL-0003 is missing");
    Step("select", "item " + Number(drill.id) + " by key: " + Text(drill.sku) + " " + Text(drill.name) +
                       ", " + Money(drill.price) + ", " + Number(drill.stock) + " in stock");

    // The old stock is saved because the next line overwrites it, e.g. 8 before and 20 after for
    // TL-0003.
    const int before = drill.stock;
    drill.stock = 20;
    drill.updated = Now();
    // Update writes the whole record by its key and returns the number of rows changed.
    const long long updated = session_.Update(drill);
    Step("update", "item " + Number(drill.id) + " restocked: " + Number(before) + " -> " +
                       Number(drill.stock) + " in stock (" + Number(updated) + " row)");

    Category lighting;
    lighting.id = categoryIds_.at("Lighting");
    const long long deleted = session_.Delete(lighting);
    // Lighting is removed from the map so no later step uses the key of a deleted row.
    categoryIds_.erase("Lighting");
    // Items still refer to Garden: the server refuses and the library reports code 100.
    Category garden;
    garden.id = categoryIds_.at("Garden");
    std::string refused = "deleted";
    try {
        session_.Delete(garden);
    } catch (const AException& e) {
        // Only the library's code for a refused delete is expected here. Any other failure
        // propagates to main.
        if (e.code() != 100) throw;
        refused = "refused, still referenced by items (code " + Number(e.code()) + ")";
    }
    // Commits the Lighting delete and the restock. The refused Garden delete changed nothing.
    session_.Commit();
    Step("delete", "category Lighting deleted (" + Number(deleted) + " row); category Garden " + refused);
}

void Inventory::ListItems() {
    Item item;
    Category category;
    ASCursor c(&session_);
    // The projected attributes belong to item and category, so each Fetch fills those two objects
    // with the joined row.
    c.Project() << item.aId << item.aSku << item.aName << category.aName << item.aSupplierId << item.aPrice
                << item.aStock;
    // Joins each item to its category through category_id.
    c.Where(item.aCategoryId == category.aId);
    c.Order(ASOrder(Str("")) + item.aId);

    // Supplier names come from a record cache: the first look-up of a supplier reads it,
    // every later one is answered from memory without a statement.
    Supplier suppliers(&session_);
    int lookups = 0;
    TextTable table("Items");
    table.Column("id", TextTable::Right)
        .Column("sku")
        .Column("name")
        .Column("category")
        .Column("supplier")
        .Column("price", TextTable::Right)
        .Column("stock", TextTable::Right);
    // Runs the statement and loads all its rows, so that the count below sees only the cache.
    const int rows = c.GetAmount();
    const long long before = Questions();
    while (c.Fetch()) {
        std::string supplierName = "-";
        // Items without a supplier show "-" and make no look-up. With the seeds, 8 items name a
        // supplier, so there are 8 look-ups for 3 distinct suppliers.
        if (!item.supplier_id.IsNull()) {
            suppliers.id = item.supplier_id;
            suppliers.Get(-1);
            ++lookups;
            supplierName = Text(suppliers.name);
        }
        table.Row({Number(item.id), Text(item.sku), Text(item.name), Text(category.name), supplierName,
                   Money(item.price), Number(item.stock)});
    }
    // The statements since the first count, without the one that asks again.
    const long long statements = Questions() - before - 1;
    table.Print();
    Step("list", Number(rows) + " items read through one cursor joining inv_item and inv_category");

    // The first supplier was already read in the loop, so this look-up shows what a cached answer
    // costs. The extra 1 subtracted is the second Questions call itself.
    suppliers.id = supplierIds_.at(0);
    const long long asked = Questions();
    suppliers.Get(-1);
    const long long again = Questions() - asked - 1;
    Step("cache", Number(lookups) + " supplier look-ups ran " + Number(statements) + " statements for " +
                      Number(suppliers.Size()) + " suppliers; looking up " + Text(suppliers.name) +
                      " again ran " + Number(again));
}

void Inventory::StockReport() {
    Item item;
    Category category;
    // A cache class is a domain as well: here it stands for its table in the query.
    Supplier supplier(&session_);
    // Aggregates deliver their result into the field value of the column they aggregate:
    // the count into item.id, the sum into item.stock.
    std::unique_ptr<ASGroupAttribute> items(item.aId.Count());
    std::unique_ptr<ASGroupAttribute> stock(item.aStock.Sum());

    ASCursor c(&session_);
    c.Project() << category.aName << supplier.aName << *items << *stock;
    // A join with inv_category, a LEFT JOIN with inv_supplier (++ marks the outer side), and
    // active items only; grouped by the plain columns of the select list.
    c.Where((item.aCategoryId == category.aId) && (item.aSupplierId == ++supplier.aId) &&
            (item.aDiscontinued == 0));
    // The filter applies to each group's summed stock, not to single items.
    c.Having(*stock >= 10);
    c.Order(-*stock);
    c.Order(ASOrder(Str("")) + category.aName);
    // Highest summed stock first, ties by category name, at most 3 rows. With the seeds after the
    // restock: Tools with its supplier has 3 items and 85 in stock, Garden with a supplier 30,
    // Garden without one 28. Kitchen's 25 is cut by the limit, and Seasonal's 5 is cut by HAVING.
    c.Limit(3, 0);

    TextTable table("Stock by category and supplier (active items, groups with 10 or more in stock, top 3)");
    table.Column("category")
        .Column("supplier")
        .Column("items", TextTable::Right)
        .Column("stock", TextTable::Right);
    // A NULL supplier name comes from the outer side of the LEFT JOIN for items without a
    // supplier.
    while (c.Fetch())
        table.Row({Text(category.name), supplier.name.IsNull() ? std::string("(none)") : Text(supplier.name),
                   Number(item.id), Number(item.stock)});
    table.Print();
    const std::string clauses = "join, LEFT JOIN, GROUP BY, HAVING, ORDER BY, LIMIT";
    Step("report", Number(table.Rows()) + " groups from one statement: " + clauses);
}

void Inventory::RaisePrices() {
    Item item;
    Category category;
    ASTime now(Int::null_value);
    now = Now();
    // One UPDATE for every Tools item through the category join. Each price is multiplied on the
    // server, e.g. the hammer goes from 12.50 to 13.75.
    ASUpdater raise(item.aPrice.Set(item.aPrice * Double(1.10)));
    // The same timestamp is written to every changed row.
    raise << item.aUpdated.Set(ASExpression(now));
    raise.Where((item.aCategoryId == category.aId) && (category.aName == "Tools"));
    const long long rows = raise.Execute(&session_);

    Item hammer;
    hammer.id = itemIds_.at("TL-0001");
    // The UPDATE ran on the server only, so the hammer is read again to show its new price.
    session_.Select(hammer);
    session_.Commit();
    Step("prices", "Tools +10%: " + Number(rows) + " items updated by one statement; " + Text(hammer.name) +
                       " now " + Money(hammer.price));
}

void Inventory::RemoveDiscontinued() {
    Item item;
    ASDeleter remove(item);
    remove.Where((item.aDiscontinued == 1) && (item.aStock == 0));
    // With the seeds, two rows match. Their keys stay in itemIds_, so BulkLoad reads the remaining
    // items from the table instead.
    const long long rows = remove.Execute(&session_);
    session_.Commit();
    Step("cleanup", Number(rows) + " discontinued items without stock deleted by one statement");
}

void Inventory::PlaceOrders() {
    // Order numbers come from a sequence, so each key is known before the insert and can be
    // written into the order's lines.
    ASSequence numbers(&session_, Str("inv_order_seq"));
    TextTable table("Orders");
    table.Column("order", TextTable::Right)
        .Column("customer")
        .Column("lines", TextTable::Right)
        .Column("total", TextTable::Right);
    int last = 0;
    for (const OrderSeed& seed : kOrders) {
        Order order;
        order.id = numbers.getNext();
        order.customer = seed.customer;
        order.placed = Now();
        session_.Insert(order);
        // Set only once, for the first order. LegacyOrderReport later reads that order back.
        if (firstOrder_ == 0) firstOrder_ = order.id;
        last = order.id;

        double total = 0;
        int lineNo = 0;
        for (const auto& wanted : seed.lines) {
            Item item;
            item.id = itemIds_.at(wanted.first);
            // Re-read so the line copies the current, already raised price and the stock is
            // reduced from its stored value.
            if (session_.Select(item) != 1)
                throw AException(std::string("item ") + wanted.first + " is missing");
            OrderLine line;
            line.order_id = order.id;
            // Line numbers restart at 1 for each order.
            line.line_no = ++lineNo;
            line.item_id = item.id;
            line.qty = wanted.second;
            line.price = item.price;
            session_.Insert(line);
            // The stock is reduced in memory and the whole item is written back by Update.
            item.stock -= wanted.second;
            item.updated = Now();
            session_.Update(item);
            // e.g. the first order: 2 × 13.75 + 45.00 + 97.90 = 170.40.
            total += wanted.second * double(item.price);
        }
        // One commit per order, so an order, its lines and its stock changes become visible
        // together.
        session_.Commit();
        table.Row({Number(order.id), Text(order.customer), Number(lineNo), Money(total)});
    }
    table.Print();
    Step("orders", Number(table.Rows()) + " orders numbered " + Number(firstOrder_) + ".." + Number(last) +
                       " from the sequence inv_order_seq; stock reduced");
}

void Inventory::BulkLoad() {
    // An order imported from another system: its lines are built in memory and sent by one
    // InsertAll, in as few statements as the server allows, then committed together.
    const int kLines = 3000;
    // The same sequence as PlaceOrders, so this order's number follows theirs.
    ASSequence numbers(&session_, Str("inv_order_seq"));
    Order order;
    order.id = numbers.getNext();
    order.customer = "Wholesale import";
    order.placed = Now();
    session_.Insert(order);

    // The items the shop still has (the cleanup step deleted some).
    std::vector<int> items;
    {
        ASCursor ids(&session_);
        Str select("SELECT id FROM inv_item ORDER BY id");
        ids.Statement(select);
        while (ids.Fetch()) items.push_back(std::stoi((*ids.OwnedDomain()->begin())->Data()->getstr().str()));
    }
    // Also protects the modulo below from dividing by zero.
    if (items.empty()) throw AException("no item is left to order");
    std::vector<OrderLine> lines(kLines);
    for (int i = 0; i < kLines; ++i) {
        OrderLine& line = lines[static_cast<std::size_t>(i)];
        line.order_id = order.id;
        line.line_no = i + 1;
        // The lines cycle through the remaining items, e.g. with 8 items, line index 9 takes
        // items[1].
        line.item_id = items[static_cast<std::size_t>(i) % items.size()];
        line.qty = 1 + i % 5;
        // Quantity cycles through 1..5 and price through 2.5..41.5, e.g. index 7 gives quantity 3
        // at 9.5.
        line.price = 2.5 + (i % 40);
    }
    const long long before = Questions();
    const std::int64_t inserted = session_.InsertAll(lines.begin(), lines.end());
    // Subtracting 1 leaves out the second Questions call, leaving only the statements InsertAll
    // sent.
    const long long statements = Questions() - before - 1;
    session_.Commit();

    ASCursor count(&session_);
    // The order number is an integer, so it can be pasted into the statement text.
    Str countLines(std::string("SELECT COUNT(*) FROM inv_order_line WHERE order_id = ") + Number(order.id));
    if (count.Statement(countLines) != 1 || count.Fetch() == 0) throw AException("the order's lines cannot be counted");
    // The first column of the fetched row, the count, read as text.
    const std::string held = (*count.OwnedDomain()->begin())->Data()->getstr().str();
    Step("bulk", Number(inserted) + " lines of order " + Number(order.id) + " inserted by InsertAll in " +
                     Number(statements) + " statement(s) and committed; the table holds " + held + " of them");
}

void Inventory::ArchiveSupplierChanges() {
    // A cache in archive mode: before it first changes a stored supplier, it copies the
    // stored row into inv_supplierArc.
    Supplier suppliers(&session_, 1);
    suppliers.id = supplierIds_.at(1);
    // Reads the second seeded supplier into the cache, with its stored rating of 4.1.
    suppliers.Get(-1);
    std::string ratings = Str::formatDouble(suppliers.rating);
    for (double rating : {4.4, 4.6}) {
        suppliers.rating = rating;
        // Each Put stores the new rating. Per the comment above, only the first change copies the
        // stored row, so the archive keeps the row rated 4.1.
        suppliers.Put();
        ratings += " -> " + Str::formatDouble(rating);
    }
    session_.Commit();

    // The archive has the columns of inv_supplier, so the generated class reads it too.
    Supplier archived(&session_, 0, Str("inv_supplierArc"));
    ASCursor c(&session_);
    int copies = 0;
    std::string kept;
    // Reads every row of the archive. kept ends with the last row's text.
    while (c.Fetch(archived)) {
        ++copies;
        kept = Text(archived.name) + " rated " + Str::formatDouble(archived.rating);
    }
    Step("archive", Text(suppliers.name) + " re-rated " + ratings +
                        " through the cache; inv_supplierArc keeps " + Number(copies) + " copy: " + kept);
}

void Inventory::LegacyOrderReport() {
    using namespace ORDBMS;
    // Code written against the older interface keeps working: its own session type, table
    // and column names as text.
    Rdbms legacy(Str(connection_), debugLevel_, false);
    old_filter f;
    // Join returns an index that field_name uses to qualify a column with its table.
    const int lines = f.Join("inv_order_line");
    const int items = f.Join("inv_item");
    f.Project(field_name(lines, "line_no"));
    f.Project(field_name(items, "name"));
    f.Project(field_name(lines, "qty"));
    f.Project(field_name(lines, "price"));
    // Joins each line to its item: inv_order_line.item_id = inv_item.id.
    f.Set(field_name(lines, "item_id"), Str(field_name(items, "id")), eq);
    Int order(firstOrder_);
    // Restricts the rows to the first order placed. The value is passed by address.
    f.And(field_name(lines, "order_id"), &order, eq);

    old_cursor c(std::make_unique<OrderLineView>());
    c << &f;
    c.orderby(1, asc);

    TextTable table("Order " + Number(firstOrder_) + " (string-built filter and cursor)");
    table.Column("line", TextTable::Right)
        .Column("item")
        .Column("qty", TextTable::Right)
        .Column("price", TextTable::Right)
        .Column("amount", TextTable::Right);
    double total = 0;
    legacy.OpenCursor(c);
    // Rows are read until Fetch returns no positive count.
    while (legacy.Fetch(c) > 0) {
        // Fresh values for each row, filled by column name from the cursor's current row.
        Int lineNo, qty;
        ASVStr name(160);
        Double price;
        Rdbms::GetField(c, lineNo, "line_no");
        Rdbms::GetField(c, name, "name");
        Rdbms::GetField(c, qty, "qty");
        Rdbms::GetField(c, price, "price");
        // e.g. 2 × 13.75 adds 27.50 to the total.
        total += int(qty) * double(price);
        table.Row({Number(lineNo), Text(name), Number(qty), Money(price), Money(int(qty) * double(price))});
    }
    legacy.CloseCursor(c);
    table.Print();
    Step("legacy", "order " + Number(firstOrder_) + " read back through ORDBMS::old_cursor: " +
                       Number(table.Rows()) + " lines, total " + Money(total));
}
