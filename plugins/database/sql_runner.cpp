#include "plugins/database/sql_runner.h"

#include <sqlite3.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "plugins/database/connection.h"
#include "plugins/database/row_cells.h"
#include "plugins/database/sqlite_failure.h"
#include "plugins/database/statement_cache.h"
#include "shell/logger.h"

namespace rumo::database {

namespace {

Error UnsupportedKind(size_t position, ValueKind kind) {
  return Error(log::Format("argument %zu: kind %s is not supported", position, std::string(KindName(kind)).c_str()));
}

// How bound text and bytes are handed over: by pointer while the call's
// argument outlives the statement's use, else copied.
enum class BindCopy { kNo, kYes };

Status BindValue(sqlite3* db, sqlite3_stmt* stmt, int index, const Value& value, BindCopy copy) {
  sqlite3_destructor_type keep = copy == BindCopy::kYes ? SQLITE_TRANSIENT : SQLITE_STATIC;
  int rc = SQLITE_OK;
  switch (value.kind()) {
    case ValueKind::kNull: rc = sqlite3_bind_null(stmt, index); break;
    case ValueKind::kBool: rc = sqlite3_bind_int64(stmt, index, value.AsBool() ? 1 : 0); break;
    case ValueKind::kInt32:
    case ValueKind::kInt64: rc = sqlite3_bind_int64(stmt, index, value.AsInteger()); break;
    case ValueKind::kDouble: rc = sqlite3_bind_double(stmt, index, value.AsDouble()); break;
    case ValueKind::kString: {
      const std::string& text = value.AsString();
      rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), keep, SQLITE_UTF8);
      break;
    }
    case ValueKind::kBytes: {
      const auto& bytes = value.AsBytes();
      // An empty vector may have no storage, and a null pointer would bind
      // NULL; an empty byte list must stay an empty BLOB.
      rc = bytes.empty() ? sqlite3_bind_zeroblob(stmt, index, 0)
                         : sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), keep);
      break;
    }
    default:
      // CheckArguments refuses these before anything runs.
      return UnsupportedKind(static_cast<size_t>(index), value.kind());
  }
  if (rc != SQLITE_OK) return SqliteFailure(db);
  return Status::Ok();
}

bool IsBlank(std::string_view text) {
  for (char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// True when `text` holds only blanks, comments and empty statements (";").
bool HoldsNoStatement(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c)) || c == ';') {
      ++i;
    } else if (text.substr(i, 2) == "--") {
      size_t eol = text.find('\n', i);
      i = eol == std::string_view::npos ? text.size() : eol + 1;
    } else if (text.substr(i, 2) == "/*") {
      size_t close = text.find("*/", i + 2);
      i = close == std::string_view::npos ? text.size() : close + 2;
    } else {
      return false;
    }
  }
  return true;
}

// The statements of one SQL text, prepared one at a time, each bound to the
// next values of the argument list. A text that holds a single statement is
// taken from, and given back to, the connection's statement cache.
class StatementSequence {
 public:
  StatementSequence(Connection& conn, std::string_view sql, std::span<const Value> arguments,
                    BindCopy copy = BindCopy::kNo)
      : conn_(conn), db_(conn.db()), sql_(sql), rest_(sql), arguments_(arguments), copy_(copy) {}

  // The next statement, prepared and bound; null once the text is used up.
  Result<sqlite3_stmt*> Next() {
    Release();
    if (rest_.data() == sql_.data()) {
      if (StatementPtr kept = conn_.statements().Take(sql_)) {
        rest_ = {};
        current_ = std::move(kept);
        cacheable_ = true;
        return Bind();
      }
    }
    while (!rest_.empty()) {
      bool first = rest_.data() == sql_.data();
      sqlite3_stmt* raw = nullptr;
      const char* tail = nullptr;
      int rc = sqlite3_prepare_v2(db_, rest_.data(), static_cast<int>(rest_.size()), &raw, &tail);
      StatementPtr stmt(raw);
      if (rc != SQLITE_OK) return SqliteFailure(db_);
      size_t used = tail ? static_cast<size_t>(tail - rest_.data()) : rest_.size();
      if (used == 0) used = rest_.size();
      rest_.remove_prefix(used);
      if (!stmt) continue;  // only blanks or a comment
      current_ = std::move(stmt);
      cacheable_ = first && IsBlank(rest_);
      return Bind();
    }
    return static_cast<sqlite3_stmt*>(nullptr);
  }

  // Keeps the current statement for the next call with the same text.
  ~StatementSequence() { Release(); }

  // After a failure the statement is not kept.
  void Discard() { current_.reset(); }

  // True once no statement is left after the current one.
  bool AtEnd() const { return HoldsNoStatement(rest_); }

  // Hands the current statement over to the caller; it is not kept.
  StatementPtr Detach() {
    cacheable_ = false;
    return std::move(current_);
  }

 private:
  Result<sqlite3_stmt*> Bind() {
    sqlite3_stmt* stmt = current_.get();
    int want = sqlite3_bind_parameter_count(stmt);
    if (static_cast<size_t>(want) > arguments_.size()) {
      return Error(log::Format("not enough args to execute query: want %d got %d", want,
                               static_cast<int>(arguments_.size())));
    }
    for (int i = 0; i < want; ++i) {
      Status bound = BindValue(db_, stmt, i + 1, arguments_[static_cast<size_t>(i)], copy_);
      if (!bound.ok()) return bound.error();
    }
    arguments_ = arguments_.subspan(static_cast<size_t>(want));
    return stmt;
  }

  void Release() {
    if (current_ && cacheable_) conn_.statements().Put(sql_, std::move(current_));
    current_.reset();
  }

  Connection& conn_;
  sqlite3* const db_;
  const std::string_view sql_;
  std::string_view rest_;
  std::span<const Value> arguments_;
  const BindCopy copy_;
  StatementPtr current_;
  bool cacheable_ = false;
};

// Steps `stmt` to its end and collects what it returns.
Result<Value> ReadRows(sqlite3* db, sqlite3_stmt* stmt) {
  ValueList columns = ColumnNames(stmt);
  std::vector<bool> boolean_columns = BooleanColumns(stmt);
  ValueList rows;
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return SqliteFailure(db);
    rows.emplace_back(ReadRow(stmt, boolean_columns));
  }
  return Value(RowsReply(std::move(columns), std::move(rows)));
}

}  // namespace

Status CheckArguments(std::span<const Value> arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    switch (arguments[i].kind()) {
      case ValueKind::kNull:
      case ValueKind::kBool:
      case ValueKind::kInt32:
      case ValueKind::kInt64:
      case ValueKind::kDouble:
      case ValueKind::kString:
      case ValueKind::kBytes: break;
      default:
        return UnsupportedKind(i + 1, arguments[i].kind());
    }
  }
  return Status::Ok();
}

Result<ExecResult> RunSql(Connection& conn, std::string_view sql, std::span<const Value> arguments) {
  Status checked = CheckArguments(arguments);
  if (!checked.ok()) return checked.error();
  sqlite3* db = conn.db();
  StatementSequence statements(conn, sql, arguments);
  int64_t last_statement_changes = 0;
  for (;;) {
    auto stmt = statements.Next();
    if (!stmt.ok()) {
      statements.Discard();
      return stmt.error();
    }
    if (!*stmt) break;
    const int64_t changes_before = sqlite3_total_changes64(db);
    int rc = sqlite3_step(*stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      Error failure = SqliteFailure(db);
      statements.Discard();
      return failure;
    }
    last_statement_changes = sqlite3_total_changes64(db) - changes_before;
  }
  return ExecResult{sqlite3_last_insert_rowid(db), sqlite3_changes64(db), last_statement_changes};
}

Result<Value> RunQuery(Connection& conn, std::string_view sql, std::span<const Value> arguments) {
  Status checked = CheckArguments(arguments);
  if (!checked.ok()) return checked.error();
  StatementSequence statements(conn, sql, arguments);
  Value last = Value(RowsReply({}, {}));
  for (;;) {
    auto stmt = statements.Next();
    if (!stmt.ok()) {
      statements.Discard();
      return stmt.error();
    }
    if (!*stmt) break;
    auto rows = ReadRows(conn.db(), *stmt);
    if (!rows.ok()) {
      statements.Discard();
      return rows.error();
    }
    last = std::move(rows).value();
  }
  return last;
}

}  // namespace rumo::database

namespace rumo::database {

Result<StatementPtr> PrepareLastStatement(Connection& conn, std::string_view sql, std::span<const Value> arguments) {
  Status checked = CheckArguments(arguments);
  if (!checked.ok()) return checked.error();
  // The last statement lives on in a cursor, after the call's argument.
  StatementSequence statements(conn, sql, arguments, BindCopy::kYes);
  for (;;) {
    auto stmt = statements.Next();
    if (!stmt.ok()) {
      statements.Discard();
      return stmt.error();
    }
    if (!*stmt) return StatementPtr();
    if (statements.AtEnd()) return statements.Detach();
    // An earlier statement runs to its end; its rows are not wanted.
    auto rows = ReadRows(conn.db(), *stmt);
    if (!rows.ok()) {
      statements.Discard();
      return rows.error();
    }
  }
}

}  // namespace rumo::database
