#include "plugins/database/row_cells.h"

#include <sqlite3.h>

#include <cctype>
#include <string>
#include <string_view>

namespace rumo::database {

namespace {

bool DeclaredBoolean(sqlite3_stmt* stmt, int column) {
  const char* declared = sqlite3_column_decltype(stmt, column);
  if (!declared) return false;
  static constexpr std::string_view kBoolean = "boolean";
  std::string_view text(declared);
  if (text.size() != kBoolean.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != kBoolean[i]) return false;
  }
  return true;
}

// One cell by its storage class. Columns declared date, datetime or
// timestamp are not special: their INTEGER and TEXT values come back as
// stored, since the channel has no date-time kind.
Value Cell(sqlite3_stmt* stmt, int column, bool boolean_column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: {
      int64_t v = sqlite3_column_int64(stmt, column);
      if (boolean_column) return Value(v > 0);
      return Value(v);
    }
    case SQLITE_FLOAT: return Value(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
      const unsigned char* data = sqlite3_column_text(stmt, column);
      int size = sqlite3_column_bytes(stmt, column);
      if (!data || size <= 0) return Value(std::string());
      return Value(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size)));
    }
    case SQLITE_BLOB: {
      // A byte list: the Flutter side reads strings strictly as UTF-8, and
      // a BLOB (an image, ciphertext) is seldom that.
      const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, column));
      int size = sqlite3_column_bytes(stmt, column);
      if (!data || size <= 0) return Value(std::vector<uint8_t>());
      return Value(std::vector<uint8_t>(data, data + size));
    }
    default: return Value();
  }
}

}  // namespace

ValueList ColumnNames(sqlite3_stmt* stmt) {
  int count = sqlite3_column_count(stmt);
  ValueList columns;
  columns.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    columns.emplace_back(std::string(name ? name : ""));
  }
  return columns;
}

std::vector<bool> BooleanColumns(sqlite3_stmt* stmt) {
  int count = sqlite3_column_count(stmt);
  std::vector<bool> boolean_columns(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) boolean_columns[static_cast<size_t>(i)] = DeclaredBoolean(stmt, i);
  return boolean_columns;
}

ValueList ReadRow(sqlite3_stmt* stmt, const std::vector<bool>& boolean_columns) {
  ValueList row;
  row.reserve(boolean_columns.size());
  for (size_t i = 0; i < boolean_columns.size(); ++i) {
    row.push_back(Cell(stmt, static_cast<int>(i), boolean_columns[i]));
  }
  return row;
}

ValueMap RowsReply(ValueList columns, ValueList rows) {
  ValueMap reply;
  reply.reserve(3);  // room for a cursor id
  reply.Append("columns", std::move(columns));
  reply.Append("rows", std::move(rows));
  return reply;
}

}  // namespace rumo::database
