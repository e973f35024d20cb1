// The rows encoder writes exactly the bytes the tree encoder writes for the
// same reply built as Value trees, the way replies were built before: over
// a table of every column kind, row counts on both sides of each change in
// the count's length, and replies that begin at every alignment.
#include "plugins/database/rows_encoder.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "plugins/database/tests/sqflite_test_support.h"
#include "shell/channels/codec_writer.h"
#include "shell/channels/standard_codec.h"

namespace rumo::database::test_kit {
namespace {

// --- the reply as a Value tree, cell by cell ---------------------------------

bool ReferenceBoolean(sqlite3_stmt* stmt, int column) {
  const char* declared = sqlite3_column_decltype(stmt, column);
  if (!declared) return false;
  std::string lower(declared);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "boolean";
}

Value ReferenceCell(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: {
      int64_t v = sqlite3_column_int64(stmt, column);
      if (ReferenceBoolean(stmt, column)) return Value(v > 0);
      return Value(v);
    }
    case SQLITE_FLOAT: return Value(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
      const char* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return Value(std::string(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(stmt, column))));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, column));
      int size = sqlite3_column_bytes(stmt, column);
      if (!data || size <= 0) return Value(std::vector<uint8_t>());
      return Value(std::vector<uint8_t>(data, data + size));
    }
    default: return Value();
  }
}

// The statement's reply as Value trees, built cell by cell.
ValueMap ReferenceReply(sqlite3_stmt* stmt, std::optional<int32_t> cursor_id = std::nullopt) {
  ValueList columns;
  for (int i = 0; i < sqlite3_column_count(stmt); ++i) columns.emplace_back(sqlite3_column_name(stmt, i));
  ValueList rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    ValueList row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) row.push_back(ReferenceCell(stmt, i));
    rows.emplace_back(std::move(row));
  }
  ValueMap reply{{"columns", std::move(columns)}, {"rows", std::move(rows)}};
  if (cursor_id) reply.Append("cursorId", *cursor_id);
  return reply;
}

// --- the table ---------------------------------------------------------------

class RowsEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    Exec("CREATE TABLE t(n INTEGER, r REAL, s TEXT, b BLOB, f BOOLEAN, g Boolean, bl BOOL, d DATE, x)");
  }
  void TearDown() override { sqlite3_close(db_); }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  }

  // Rows that put every kind in every column now and then, so that doubles
  // fall at every alignment.
  void Fill(int count) {
    Exec("DELETE FROM t");
    Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr),
              SQLITE_OK);
    const double specials[] = {0.0, -0.0, 1.5, -2.25e300, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::denorm_min()};
    for (int i = 0; i < count; ++i) {
      sqlite3_bind_int64(insert, 1, i % 5 == 0 ? -(int64_t{1} << 62) + i : i);
      if (i % 7 == 3) {
        sqlite3_bind_null(insert, 2);
      } else {
        sqlite3_bind_double(insert, 2, specials[i % 6] + i);
      }
      std::string text(static_cast<size_t>(i % 11), static_cast<char>('a' + i % 26));
      if (i % 13 == 0) text += "é✓";
      sqlite3_bind_text(insert, 3, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      std::vector<uint8_t> blob{0x89, 0x50, 0x4E, 0x47, 0xFF, 0xFE};
      blob.resize(static_cast<size_t>(i % 9), static_cast<uint8_t>(i));
      if (i % 4 == 0) {
        sqlite3_bind_zeroblob(insert, 4, 0);
      } else {
        sqlite3_bind_blob(insert, 4, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
      }
      // BOOLEAN columns: integers of every sign, and other kinds as stored.
      sqlite3_bind_int64(insert, 5, i % 4 - 1);
      if (i % 3 == 0) {
        sqlite3_bind_text(insert, 6, "yes", 3, SQLITE_STATIC);
      } else if (i % 3 == 1) {
        sqlite3_bind_double(insert, 6, 0.5);
      } else {
        sqlite3_bind_null(insert, 6);
      }
      sqlite3_bind_int64(insert, 7, i % 3);
      sqlite3_bind_int64(insert, 8, 1700000000 + i);
      // An untyped column holding each kind in turn.
      switch (i % 5) {
        case 0: sqlite3_bind_double(insert, 9, -i * 0.125); break;
        case 1: sqlite3_bind_text(insert, 9, "x", 1, SQLITE_STATIC); break;
        case 2: sqlite3_bind_blob(insert, 9, "\x00\x01", 2, SQLITE_STATIC); break;
        case 3: sqlite3_bind_null(insert, 9); break;
        default: sqlite3_bind_int64(insert, 9, i);
      }
      ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
  }

  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    return stmt;
  }

  // The reply written by the encoder after `prefix`, and by the tree
  // encoder after the same prefix.
  void ExpectSameBytes(const std::string& sql, const Bytes& prefix, std::optional<int32_t> cursor_id = std::nullopt) {
    sqlite3_stmt* stmt = Prepare(sql);
    Bytes direct = prefix;
    std::vector<bool> boolean_columns = BooleanColumns(stmt);
    RowsEncoder rows(direct, stmt, boolean_columns);
    while (sqlite3_step(stmt) == SQLITE_ROW) rows.AddRow();
    rows.Finish(cursor_id);
    sqlite3_reset(stmt);

    Bytes tree = prefix;
    AppendValue(tree, Value(ReferenceReply(stmt, cursor_id)));
    sqlite3_finalize(stmt);
    ASSERT_EQ(direct.size(), tree.size()) << sql << ", prefix of " << prefix.size();
    EXPECT_TRUE(direct == tree) << sql << ", prefix of " << prefix.size();
  }

  sqlite3* db_ = nullptr;
};

TEST_F(RowsEncoderTest, SameBytesAsTheTreeEncoderAcrossCountLengths) {
  // 253/254 and 65535/65536 rows are where the count takes three and then
  // five bytes, moving every row written before.
  for (int count : {0, 1, 2, 253, 254, 255, 1000, 65535, 65536, 70001}) {
    SCOPED_TRACE(count);
    Fill(count);
    ExpectSameBytes("SELECT * FROM t", Bytes{0});
    ExpectSameBytes("SELECT r, n, r AS again FROM t", Bytes{0}, 7);
  }
}

TEST_F(RowsEncoderTest, SameBytesAtEveryAlignment) {
  Fill(300);
  // A reply that begins anywhere in a message, as a query's does inside a
  // batch's entries.
  for (size_t offset = 0; offset < 8; ++offset) {
    Bytes prefix{0};
    CodecWriter writer(prefix);
    writer.ListHeader(3);
    for (size_t i = 0; i < offset; ++i) writer.Null();
    ExpectSameBytes("SELECT r, s, b, f FROM t", prefix);
    ExpectSameBytes("SELECT * FROM t WHERE n < 0", prefix, 12);
  }
}

TEST_F(RowsEncoderTest, LongValuesAndEmptyResults) {
  Exec("CREATE TABLE big(s TEXT, b BLOB, r REAL)");
  Exec("INSERT INTO big VALUES (printf('%.*c', 70000, 'z'), randomblob(300), 1.25)");
  Exec("INSERT INTO big VALUES (printf('%.*c', 254, 'y'), randomblob(70000), NULL)");
  Exec("INSERT INTO big VALUES ('', x'', 0.0)");
  ExpectSameBytes("SELECT * FROM big", Bytes{0});
  ExpectSameBytes("SELECT * FROM big WHERE 0", Bytes{0});
  ExpectSameBytes("SELECT 1 AS one, 2.5 AS two, NULL AS three", Bytes{0, 0, 0});
}

TEST_F(RowsEncoderTest, ATextWithoutStatementsHasNoColumnsAndNoRows) {
  Bytes direct{0};
  std::vector<bool> none;
  RowsEncoder(direct, nullptr, none).Finish();
  EXPECT_EQ(direct, EncodeSuccessEnvelope(Value(ValueMap{{"columns", ValueList{}}, {"rows", ValueList{}}})));
}

}  // namespace
}  // namespace rumo::database::test_kit
