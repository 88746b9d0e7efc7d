/*
 * Implements the ragged text grid. Each access is checked against cols_ and the row count, and
 * each row vector is only as long as its last written cell. stored_ is the sum of all row lengths:
 * SetCell raises it when a row grows, while ClearRowFrom and SetRowCount lower it when rows
 * shrink. Headers "A"+c are written through SetCell, so they count in stored_ too.
 */
#include "data/DataTable.h"

#include <algorithm>
#include <charconv>

namespace curvalon {

namespace {
const std::string kEmpty;
}

// Example: c = 12 gives "A12".
std::string ColumnHeader(int c) {
    std::string s(1, 'A');
    s += std::to_string(c);
    return s;
}

const std::string& TDataTable::Cell(int c, int r) const {
    // Reads outside the table and reads past the end of a short row all return the same static
    // empty string, so the returned reference stays valid.
    if (r < 0 || r >= RowCount() || c < 0 || c >= cols_) return kEmpty;
    const auto& row = rows_[static_cast<std::size_t>(r)];
    return static_cast<std::size_t>(c) < row.size() ? row[static_cast<std::size_t>(c)] : kEmpty;
}

void TDataTable::SetCell(int c, int r, std::string text) {
    if (r < 0 || r >= RowCount() || c < 0 || c >= cols_) return;
    auto& row = rows_[static_cast<std::size_t>(r)];
    // Writing empty text past a row's end is dropped, so the row never grows for nothing.
    // Otherwise stored_ rises by the new slots: a row of size 2 written at c = 5 gains 4 slots and
    // ends at size 6.
    if (static_cast<std::size_t>(c) >= row.size()) {
        if (text.empty()) return;
        stored_ += static_cast<std::size_t>(c) + 1 - row.size();
        row.resize(static_cast<std::size_t>(c) + 1);
    }
    row[static_cast<std::size_t>(c)] = std::move(text);
}

void TDataTable::ClearRowFrom(int r, int c) {
    if (r < 0 || r >= RowCount()) return;
    auto& row = rows_[static_cast<std::size_t>(r)];
    // A negative c is clamped to 0 and clears the whole row; stored_ falls by exactly the number
    // of cells removed.
    const std::size_t keep = static_cast<std::size_t>(std::max(c, 0));
    if (row.size() > keep) {
        stored_ -= row.size() - keep;
        row.resize(keep);
    }
}

void TDataTable::SetColCount(int n) {
    n = std::max(n, 0);
    // Narrowing trims every row, so no cell survives beyond the new width and stored_ follows.
    if (n < cols_)
        for (int r = 0; r < RowCount(); ++r) ClearRowFrom(r, n);
    const int old = cols_;
    cols_ = n;
    // Headers are written only when row 0 exists. Otherwise SetRowCount writes them once the first
    // row appears.
    if (!rows_.empty())
        for (int c = old; c < n; ++c) SetCell(c, 0, ColumnHeader(c));
}

void TDataTable::SetRowCount(int n) {
    n = std::max(n, 0);
    // The cells of dropped rows leave stored_ before resize destroys them.
    for (std::size_t r = static_cast<std::size_t>(n); r < rows_.size(); ++r) stored_ -= rows_[r].size();
    const bool hadHeader = !rows_.empty();
    rows_.resize(static_cast<std::size_t>(n));
    // Headers are written only when the table goes from no rows to some; a table that already had
    // row 0 keeps its header row as it is.
    if (!hadHeader && n > 0)
        for (int c = 0; c < cols_; ++c) SetCell(c, 0, ColumnHeader(c));
}

void TDataTable::ResetForSource(int ninit, bool seriesRows) {
    for (int c = 0; c < cols_; ++c) SetCell(c, 0, ColumnHeader(c));
    for (int r = 1; r < RowCount(); ++r) ClearRowFrom(r, 0);
    if (seriesRows) {
        SetCell(0, 1, "Item");
        SetCell(0, 2, "Unit");
    }
    for (int r = std::max(ninit, 1); r < RowCount(); ++r) SetCell(0, r, std::to_string(r - ninit + 1));
}

// Example: " +12#note" becomes "+12" after the cut, then "12" after trimming and the sign, giving
// 12. A label that is empty after trimming gives nullopt.
std::optional<long long> TDataTable::LabelNumber(std::string_view label) {
    const std::size_t hash = label.find('#');
    if (hash != std::string_view::npos) label = label.substr(0, hash);
    while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    if (!label.empty() && label.front() == '+') label.remove_prefix(1);
    long long v = 0;
    auto [p, ec] = std::from_chars(label.data(), label.data() + label.size(), v);
    // Trailing characters, as in "12a", or a value out of range for long long give nullopt.
    if (ec != std::errc() || p != label.data() + label.size() || label.empty()) return std::nullopt;
    return v;
}

bool TDataTable::operator==(const TDataTable& o) const {
    // Cells are compared through Cell, so a row with stored empty trailing cells equals a shorter
    // row.
    if (cols_ != o.cols_ || RowCount() != o.RowCount()) return false;
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < cols_; ++c)
            if (Cell(c, r) != o.Cell(c, r)) return false;
    return true;
}

}  // namespace curvalon
