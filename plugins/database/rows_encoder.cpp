/*
 * Encodes a statement's rows as they are stepped, before their number is known. The constructor
 * writes the column names and a one-byte placeholder for the count, AddRow appends the row the
 * statement stands on, and Finish fills in the count. When the count needs more bytes, WidenCount
 * shifts the rows, using the recorded places of their doubles. The caller steps the statement
 * before each AddRow and calls Finish after the last.
 */
#include "plugins/database/rows_encoder.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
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

// The largest count each length of the count holds.
constexpr size_t kMaxForLength1 = 253;
constexpr size_t kMaxForLength3 = 0xFFFF;

}  // namespace

std::vector<bool> BooleanColumns(sqlite3_stmt* stmt) {
  // A null statement yields an empty vector; the encoder takes its column count from this vector's
  // length, so it then never touches the statement.
  int count = stmt ? sqlite3_column_count(stmt) : 0;
  std::vector<bool> boolean_columns(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) boolean_columns[static_cast<size_t>(i)] = DeclaredBoolean(stmt, i);
  return boolean_columns;
}

RowsEncoder::RowsEncoder(Bytes& out, sqlite3_stmt* stmt, const std::vector<bool>& boolean_columns)
    : out_(out), stmt_(stmt), boolean_columns_(boolean_columns) {
  out_.MapHeader(2);
  map_size_at_ = out.size() - 1;
  out_.String("columns");
  out_.ListHeader(boolean_columns.size());
  for (size_t i = 0; i < boolean_columns.size(); ++i) {
    const char* name = sqlite3_column_name(stmt_, static_cast<int>(i));
    out_.String(name ? std::string_view(name) : std::string_view());
  }
  out_.String("rows");
  out_.ListHeader(0);
  // An empty list's header ends in its one-byte count, so the last byte written is the one to fill
  // later.
  count_at_ = out.size() - 1;
}

void RowsEncoder::AddRow() {
  ++rows_;
  // Widening comes before this row's first byte: at row 254 only the 253 finished rows have to
  // move.
  if (rows_ == kMaxForLength1 + 1) WidenCount(3);
  if (rows_ == kMaxForLength3 + 1) WidenCount(5);
  out_.ListHeader(boolean_columns_.size());
  for (size_t i = 0; i < boolean_columns_.size(); ++i) Cell(static_cast<int>(i), boolean_columns_[i]);
}

void RowsEncoder::Cell(int column, bool boolean_column) {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER: {
      int64_t v = sqlite3_column_int64(stmt_, column);
      if (boolean_column) {
        out_.Bool(v > 0);
      } else {
        out_.Int64(v);
      }
      return;
    }
    case SQLITE_FLOAT:
      if (count_length_ < 5) doubles_.push_back(out_.bytes().size());
      out_.Double(sqlite3_column_double(stmt_, column));
      return;
    case SQLITE_TEXT: {
      const unsigned char* data = sqlite3_column_text(stmt_, column);
      // The length is asked for after the text, since fetching the text may convert the value and
      // change its byte count.
      int size = sqlite3_column_bytes(stmt_, column);
      if (!data || size <= 0) {
        out_.String({});
      } else {
        out_.String(std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(size)));
      }
      return;
    }
    case SQLITE_BLOB: {
      // A byte list: the Flutter side reads strings strictly as UTF-8, and
      // a BLOB (an image, ciphertext) is seldom that.
      const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
      int size = sqlite3_column_bytes(stmt_, column);
      out_.ByteList(data, data && size > 0 ? static_cast<size_t>(size) : 0);
      return;
    }
    default: out_.Null();
  }
}

void RowsEncoder::WidenCount(size_t length) {
  Bytes& bytes = out_.bytes();
  const size_t rows_at = count_at_ + count_length_;
  scratch_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(rows_at), bytes.end());
  bytes.resize(count_at_ + length);  // the count itself is written at the end
  count_length_ = length;
  // Copy the rows across, giving each double the padding its new place wants.
  size_t from = 0;
  // For example, with the count at 20 and rows from 21, a first double has its type byte at 30,
  // one padding byte and its value at 32. Three count bytes move the type byte to 32, so seven
  // padding bytes put the value at 40.
  for (size_t& at : doubles_) {
    const size_t type_at = at - rows_at;
    out_.Append(scratch_.data() + from, type_at + 1 - from);
    // The new place replaces the old one, so that a second widening starts from correct positions.
    at = bytes.size() - 1;
    from = type_at + 1 + codec::Padding(rows_at + type_at + 1, 8);
    out_.Align(8);
    out_.Append(scratch_.data() + from, 8);
    from += 8;
  }
  out_.Append(scratch_.data() + from, scratch_.size() - from);
  if (count_length_ == 5) {
    // The count cannot grow again: no more need to know where doubles are.
    doubles_.clear();
    doubles_.shrink_to_fit();
  }
}

void RowsEncoder::Finish(std::optional<int32_t> cursor_id) {
  Bytes& bytes = out_.bytes();
  // The count, in the room kept for it.
  Bytes count;
  // The encoded count must fill exactly count_length_ bytes: 300 rows take three, the room made at
  // row 254.
  CodecWriter(count).Size(rows_);
  std::copy(count.begin(), count.end(), bytes.begin() + static_cast<std::ptrdiff_t>(count_at_));
  if (cursor_id) {
    bytes[map_size_at_] = 3;
    out_.String("cursorId");
    out_.Int32(*cursor_id);
  }
}

}  // namespace rumo::database
