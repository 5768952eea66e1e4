/*
 * Collects a title, column headings with alignments, and rows of cell texts, then prints them as
 * aligned columns. Columns must be declared before rows are added, because each row must match the
 * column count. Print sizes each column to its widest heading or cell and pads each cell on the
 * side its alignment gives.
 */
#include "TextTable.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

TextTable::TextTable(std::string title) : title_(std::move(title)) {}

TextTable& TextTable::Column(std::string heading, Align align) {
    columns_.push_back(Heading{std::move(heading), align});
    return *this;
}

TextTable& TextTable::Row(std::vector<std::string> cells) {
    if (cells.size() != columns_.size())
        throw std::logic_error("TextTable: row and columns differ in number");
    rows_.push_back(std::move(cells));
    return *this;
}

void TextTable::Print(std::FILE* out) const {
    std::vector<std::size_t> widths;
    for (const Heading& h : columns_) widths.push_back(h.text.size());
    for (const auto& row : rows_)
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());

    auto line = [&](const std::vector<std::string>& cells) {
        std::string text = "  ";
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::string pad(widths[i] - cells[i].size(), ' ');
            text += columns_[i].align == Right ? pad + cells[i] : cells[i] + pad;
            if (i + 1 < cells.size()) text += "  ";
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        std::fprintf(out, "%s\n", text.c_str());
    };

    std::fprintf(out, "\n%s\n", title_.c_str());
    std::vector<std::string> headings;
    for (const Heading& h : columns_) headings.push_back(h.text);
    line(headings);
    for (const auto& row : rows_) line(row);
    std::fprintf(out, "\n");
}
