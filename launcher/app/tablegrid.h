// The cells the toolkit keeps for a table: a grid as wide as its widest row and as tall as its
// rows, every cell of the grid held whether a table cell fills it or not. So a table of one row
// of a thousand cells and a thousand rows of one cell costs a million, and a cell that spans many
// columns or rows widens or lengthens the whole grid. The count here never falls short of the
// toolkit's: columns that a cell spans into later rows are counted in every later row.
#pragma once

#include <cstdint>

class TableGrid {
 public:
  std::uint64_t Cells() const { return Cells(m_width, m_rows, m_rowsReached); }
  // The cells with one more row, or one more cell in the current row; nothing is added.
  std::uint64_t CellsWithRow() const;
  std::uint64_t CellsWithCell(int columns, int rows) const;

  void AddRow();
  void AddCell(int columns, int rows);

 private:
  static std::uint64_t Cells(std::uint64_t width, std::uint64_t rows, std::uint64_t rowsReached);

  std::uint64_t m_rows = 0;         // rows begun (a cell before any row begins one)
  std::uint64_t m_rowWidth = 0;     // columns of the current row's cells
  std::uint64_t m_width = 0;        // the widest row, with the columns spanned into it
  std::uint64_t m_spannedInto = 0;  // columns spanned into the current row from earlier ones
  std::uint64_t m_spanning = 0;     // columns spanned into later rows so far
  std::uint64_t m_rowsReached = 0;  // the last row a cell spans into
};
