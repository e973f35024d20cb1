// Writes a rows reply, {"columns": [names], "rows": [[cells]...]} (and a
// "cursorId" for a cursor page that more pages follow), straight from a
// statement into the reply's bytes: no Value per cell and no second pass.
//
// Cells by storage class: INTEGER as a 64-bit integer (a boolean in columns
// declared BOOLEAN: true above 0), REAL as a double, TEXT as a string, BLOB
// as a byte list, NULL as null. The bytes are those the standard codec
// writes for the same reply built as a Value tree.
//
// The count of rows is written before them but known only at the end. It
// takes one byte below 254 rows, three below 65536, five beyond; when the
// rows outgrow the room kept for it, the rows written so far move along,
// with each double's padding redone (the codec aligns doubles from the
// message's first byte). That happens at most twice per reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "shell/channels/codec_writer.h"

struct sqlite3_stmt;

namespace rumo::database {

// Which columns are declared "boolean" (any case, exactly that word).
std::vector<bool> BooleanColumns(sqlite3_stmt* stmt);

class RowsEncoder {
 public:
  // Starts the reply map at the end of `out`, which holds the message from
  // its first byte, with `stmt`'s column names. A null `stmt` stands for a
  // text without statements: no columns, no rows.
  RowsEncoder(Bytes& out, sqlite3_stmt* stmt, const std::vector<bool>& boolean_columns);
  RowsEncoder(const RowsEncoder&) = delete;
  RowsEncoder& operator=(const RowsEncoder&) = delete;

  // Appends the statement's current row.
  void AddRow();
  size_t rows() const { return rows_; }

  // Ends the reply; with `cursor_id`, it also holds "cursorId".
  void Finish(std::optional<int32_t> cursor_id = std::nullopt);

 private:
  void Cell(int column, bool boolean_column);
  // Makes room for a longer count before the rows written so far.
  void WidenCount(size_t length);

  CodecWriter out_;
  sqlite3_stmt* const stmt_;
  const std::vector<bool>& boolean_columns_;
  size_t map_size_at_ = 0;  // the map's entry count (one byte: 2 or 3)
  size_t count_at_ = 0;     // the rows list's count
  size_t count_length_ = 1;
  size_t rows_ = 0;
  // Where the doubles among the rows begin (their type byte), while the
  // count may still grow.
  std::vector<size_t> doubles_;
  std::vector<uint8_t> scratch_;
};

}  // namespace rumo::database
