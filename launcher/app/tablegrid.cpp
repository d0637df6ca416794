/*
 * Counts grid cells as width times the greater of the rows begun and the last row any cell spans
 * into; the With methods ask what one more row or cell would cost.
 */
#include "tablegrid.h"

#include <algorithm>

std::uint64_t TableGrid::Cells(std::uint64_t width, std::uint64_t rows, std::uint64_t rowsReached) {
  return width * std::max(rows, rowsReached);
}

std::uint64_t TableGrid::CellsWithRow() const { return Cells(m_width, m_rows + 1, m_rowsReached); }

std::uint64_t TableGrid::CellsWithCell(int columns, int rows) const {
  const std::uint64_t tableRows = std::max<std::uint64_t>(m_rows, 1);
  const std::uint64_t width = std::max(m_width, m_rowWidth + static_cast<std::uint64_t>(columns) + m_spannedInto);
  // Example on an empty table: CellsWithCell(3, 2) takes one row, width 0 + 3 + 0 = 3, rows
  // reached 1 - 1 + 2 = 2, so 3 * 2 = 6 cells.
  return Cells(width, tableRows, std::max(m_rowsReached, tableRows - 1 + static_cast<std::uint64_t>(rows)));
}

void TableGrid::AddRow() {
  ++m_rows;
  m_rowWidth = 0;
  m_spannedInto = m_spanning;
}

void TableGrid::AddCell(int columns, int rows) {
  if (m_rows == 0) m_rows = 1;
  m_rowWidth += static_cast<std::uint64_t>(columns);
  m_width = std::max(m_width, m_rowWidth + m_spannedInto);
  if (rows > 1) m_spanning += static_cast<std::uint64_t>(columns);
  m_rowsReached = std::max(m_rowsReached, m_rows - 1 + static_cast<std::uint64_t>(rows));
}
