#ifndef INVENTORY_TEXTTABLE_H
#define INVENTORY_TEXTTABLE_H

#include <cstdio>
#include <string>
#include <vector>

// A small table for the terminal: a title, column headings and rows of texts, printed with
// every column as wide as its widest cell. Numbers are right-aligned, texts left-aligned.
class TextTable {
  public:
    enum Align { Left, Right };

    explicit TextTable(std::string title);

    TextTable& Column(std::string heading, Align align = Left);
    TextTable& Row(std::vector<std::string> cells);
    std::size_t Rows() const { return rows_.size(); }

    void Print(std::FILE* out = stdout) const;

  private:
    struct Heading {
        std::string text;
        Align align;
    };

    std::string title_;
    std::vector<Heading> columns_;
    std::vector<std::vector<std::string>> rows_;
};

#endif
