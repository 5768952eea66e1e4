-- Schema of the inventory example. The application runs these statements at start-up
-- (dropping what an earlier run left), and generate.sh creates them on a throwaway server to
-- generate the record classes in generated/. Statements end with a semicolon at the end of
-- a line.

DROP TABLE IF EXISTS inv_order_line;
DROP TABLE IF EXISTS inv_order;
DROP TABLE IF EXISTS inv_order_seq;
DROP TABLE IF EXISTS inv_item;
DROP TABLE IF EXISTS inv_supplierArc;
DROP TABLE IF EXISTS inv_supplier;
DROP TABLE IF EXISTS inv_category;

CREATE TABLE inv_category (
    id INT NOT NULL AUTO_INCREMENT,
    name VARCHAR(40) NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE inv_supplier (
    id INT NOT NULL AUTO_INCREMENT,
    name VARCHAR(40) NOT NULL,
    country CHAR(2) NOT NULL,
    rating DOUBLE,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The archive of inv_supplier: the record cache copies a supplier's stored row here once,
-- before it first changes or deletes it. The copy names its columns, so the archive's own key
-- (every table needs one on a cluster) is filled by the server.
CREATE TABLE inv_supplierArc (
    arc_id INT NOT NULL AUTO_INCREMENT,
    id INT NOT NULL,
    name VARCHAR(40) NOT NULL,
    country CHAR(2) NOT NULL,
    rating DOUBLE,
    PRIMARY KEY (arc_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE inv_item (
    id INT NOT NULL AUTO_INCREMENT,
    sku CHAR(8) NOT NULL,
    name VARCHAR(40) NOT NULL,
    category_id INT NOT NULL,
    supplier_id INT,
    price DECIMAL(10,2) NOT NULL,
    stock INT NOT NULL,
    discontinued INT NOT NULL DEFAULT 0,
    updated DATETIME,
    PRIMARY KEY (id),
    FOREIGN KEY (category_id) REFERENCES inv_category (id),
    FOREIGN KEY (supplier_id) REFERENCES inv_supplier (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Order numbers come from this one-row table (an emulated sequence): Val is the last number
-- handed out.
CREATE TABLE inv_order_seq (
    Val INT NOT NULL,
    PRIMARY KEY (Val)
) ENGINE=InnoDB;
INSERT INTO inv_order_seq (Val) VALUES (1000);

CREATE TABLE inv_order (
    id INT NOT NULL,
    customer VARCHAR(40) NOT NULL,
    placed DATETIME NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE inv_order_line (
    order_id INT NOT NULL,
    line_no INT NOT NULL,
    item_id INT NOT NULL,
    qty INT NOT NULL,
    price DECIMAL(10,2) NOT NULL,
    PRIMARY KEY (order_id, line_no),
    FOREIGN KEY (order_id) REFERENCES inv_order (id),
    FOREIGN KEY (item_id) REFERENCES inv_item (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
