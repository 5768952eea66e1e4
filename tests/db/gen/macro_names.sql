-- Column names that macros of the C library's headers hold (<cerrno>, <cmath>, <climits>,
-- <cstdio>): upper-case ones, a mixed-case one and the lower-case ones.
-- MacroNames.h is what `sqlrel-gen` prints for this table.
CREATE TABLE macro_names (
  id INT NOT NULL AUTO_INCREMENT,
  ERANGE INT,
  EDOM INT,
  NAN DOUBLE,
  INFINITY DOUBLE,
  HUGE_VAL DOUBLE,
  M_PI DOUBLE,
  M_PIl DOUBLE,
  CHAR_BIT INT,
  INT_MAX INT,
  EOF INT,
  BUFSIZ INT,
  L_tmpnam VARCHAR(20),
  `errno` INT,
  stdin VARCHAR(20),
  stdout VARCHAR(20),
  stderr VARCHAR(20),
  math_errhandling INT,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4
