#include "plugins/database/sql_runner.h"

#include <sqlite3.h>

#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugins/database/connection.h"
#include "plugins/database/rows_encoder.h"
#include "plugins/database/sqlite_failure.h"
#include "plugins/database/statement_cache.h"
#include "shell/base/logger.h"

namespace rumo::database {

namespace {

Error UnsupportedKind(size_t position, ValueKind kind) {
  return Error(log::Format("argument %zu: kind %s is not supported", position, std::string(KindName(kind)).c_str()));
}

Error NotEnoughArguments(int want, size_t got) {
  return Error(log::Format("not enough args to execute query: want %d got %d", want, static_cast<int>(got)));
}

bool Supported(ValueKind kind) {
  switch (kind) {
    case ValueKind::kNull:
    case ValueKind::kBool:
    case ValueKind::kInt32:
    case ValueKind::kInt64:
    case ValueKind::kDouble:
    case ValueKind::kString:
    case ValueKind::kBytes: return true;
    default: return false;
  }
}

// Checks the kinds of `count` values from `next` on; `position` is the
// 1-based position of the one before them.
Status CheckKinds(ListView::Iterator next, size_t position, size_t count) {
  for (size_t i = 0; i < count; ++i, ++next) {
    ++position;
    ValueView argument = *next;
    if (!Supported(argument.kind())) return UnsupportedKind(position, argument.kind());
  }
  return Status::Ok();
}

// How bound text and bytes are handed over: by pointer while the call's
// message outlives the statement's use, else copied.
enum class BindCopy { kNo, kYes };

// What BindOne answers for a kind SQLite takes no value of.
constexpr int kUnsupportedKind = -1;

// SQLite's answer to binding `value` at `index`, or kUnsupportedKind. No
// Status on the way: a batch binds tens of thousands of values, and only a
// failure needs its text.
inline int BindOne(sqlite3_stmt* stmt, int index, const ValueView& value, sqlite3_destructor_type keep) {
  switch (value.kind()) {
    case ValueKind::kNull: return sqlite3_bind_null(stmt, index);
    case ValueKind::kBool: return sqlite3_bind_int64(stmt, index, value.AsBool() ? 1 : 0);
    case ValueKind::kInt32:
    case ValueKind::kInt64: return sqlite3_bind_int64(stmt, index, value.AsInteger());
    case ValueKind::kDouble: return sqlite3_bind_double(stmt, index, value.AsDouble());
    case ValueKind::kString: {
      std::string_view text = value.AsString();
      // Empty text must stay text, not NULL: SQLite needs a pointer for it.
      return sqlite3_bind_text64(stmt, index, text.empty() ? "" : text.data(), text.size(), keep, SQLITE_UTF8);
    }
    case ValueKind::kBytes: {
      ByteView bytes = value.AsBytes();
      // A null pointer would bind NULL; an empty byte list must stay an
      // empty BLOB.
      return bytes.empty() ? sqlite3_bind_zeroblob(stmt, index, 0)
                           : sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), keep);
    }
    default: return kUnsupportedKind;
  }
}

sqlite3_destructor_type Keep(BindCopy copy) { return copy == BindCopy::kYes ? SQLITE_TRANSIENT : SQLITE_STATIC; }

Status BindValue(sqlite3* db, sqlite3_stmt* stmt, int index, const ValueView& value, BindCopy copy) {
  const int rc = BindOne(stmt, index, value, Keep(copy));
  if (rc == SQLITE_OK) return Status::Ok();
  // Refused before anything runs (CheckArguments, BindChecked).
  if (rc == kUnsupportedKind) return UnsupportedKind(static_cast<size_t>(index), value.kind());
  return SqliteFailure(db);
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

// Binds the front values of `arguments` to every parameter of `stmt`, and
// moves past them.
Status BindFront(sqlite3* db, sqlite3_stmt* stmt, ListView::Iterator& next, size_t& remaining, BindCopy copy) {
  int want = sqlite3_bind_parameter_count(stmt);
  if (static_cast<size_t>(want) > remaining) return NotEnoughArguments(want, remaining);
  for (int i = 0; i < want; ++i, ++next) {
    Status bound = BindValue(db, stmt, i + 1, *next, copy);
    if (!bound.ok()) return bound;
  }
  remaining -= static_cast<size_t>(want);
  return Status::Ok();
}

// Binds the front values of `arguments` to every parameter of a text's one
// statement and checks the kinds of them all in the same walk: the same
// failures, in the same order, as CheckArguments and then BindFront.
Status BindChecked(sqlite3* db, sqlite3_stmt* stmt, const ListView& arguments) {
  const size_t want = static_cast<size_t>(sqlite3_bind_parameter_count(stmt));
  const size_t count = arguments.size();
  if (want > count) {
    if (Status checked = CheckKinds(arguments.begin(), 0, count); !checked.ok()) return checked;
    return NotEnoughArguments(static_cast<int>(want), count);
  }
  ListView::Iterator next = arguments.begin();
  for (size_t position = 1; position <= want; ++position, ++next) {
    const ValueView argument = *next;
    const int rc = BindOne(stmt, static_cast<int>(position), argument, SQLITE_STATIC);
    if (rc == SQLITE_OK) [[likely]] continue;
    // An unsupported kind here is the first one; SQLite's own failure gives
    // way to one further on.
    if (rc == kUnsupportedKind) return UnsupportedKind(position, argument.kind());
    if (Status rest = CheckKinds(++next, position, count - position); !rest.ok()) return rest;
    return SqliteFailure(db);
  }
  return CheckKinds(next, want, count - want);
}

// The statements of one SQL text, prepared one at a time, each bound to the
// next values of the argument list. A text that holds a single statement is
// taken from the connection's statement cache, and given back to it (or to
// `keep`, when given) once run.
class StatementSequence {
 public:
  StatementSequence(Connection& conn, std::string_view sql, const ListView& arguments,
                    BindCopy copy = BindCopy::kNo, StatementPtr* keep = nullptr)
      : conn_(conn), db_(conn.db()), sql_(sql), rest_(sql), next_(arguments.begin()),
        remaining_(arguments.size()), copy_(copy), keep_(keep) {}

  // Keeps the current statement for the next run of the same text.
  ~StatementSequence() { Release(); }

  // Hands each statement in turn, prepared and bound, to `run` (which
  // returns a Status), until the text is used up or a statement fails: in
  // preparing, in binding or in `run`. The failure ends the sequence;
  // statements before it keep their effects, and the one that failed is
  // not kept.
  template <class Step>
  Status ForEach(Step&& run) {
    for (;;) {
      Result<sqlite3_stmt*> stmt = Next();
      if (!stmt.ok()) return Discard(stmt.error());
      if (!*stmt) return Status::Ok();
      if (Status done = run(*stmt); !done.ok()) return Discard(done.error());
      if (detached_) return Status::Ok();
    }
  }

  // True once no statement is left after the current one.
  bool AtEnd() const { return HoldsNoStatement(rest_); }

  // Hands the current statement over to the caller; it is not kept, and
  // the sequence ends with it.
  StatementPtr Detach() {
    cacheable_ = false;
    detached_ = true;
    return std::move(current_);
  }

 private:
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

  Result<sqlite3_stmt*> Bind() {
    Status bound = BindFront(db_, current_.get(), next_, remaining_, copy_);
    if (!bound.ok()) return bound.error();
    return current_.get();
  }

  // After a failure the statement is not kept.
  Error Discard(Error failure) {
    current_.reset();
    return failure;
  }

  void Release() {
    if (current_ && cacheable_) {
      if (keep_) {
        sqlite3_reset(current_.get());
        *keep_ = std::move(current_);
      } else {
        conn_.statements().Put(sql_, std::move(current_));
      }
    }
    current_.reset();
  }

  Connection& conn_;
  sqlite3* const db_;
  const std::string_view sql_;
  std::string_view rest_;
  ListView::Iterator next_;
  size_t remaining_;
  const BindCopy copy_;
  StatementPtr* const keep_;
  StatementPtr current_;
  bool cacheable_ = false;
  bool detached_ = false;
};

// Steps `stmt` to its end, its rows unread.
Status StepThrough(sqlite3* db, sqlite3_stmt* stmt) {
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return Status::Ok();
    if (rc != SQLITE_ROW) return SqliteFailure(db);
  }
}

// Steps `stmt` to its end, appending its rows reply to `out`.
Status EncodeRows(sqlite3* db, sqlite3_stmt* stmt, Bytes& out) {
  std::vector<bool> boolean_columns = BooleanColumns(stmt);
  RowsEncoder rows(out, stmt, boolean_columns);
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return SqliteFailure(db);
    rows.AddRow();
  }
  rows.Finish();
  return Status::Ok();
}

}  // namespace

Status CheckArguments(const ListView& arguments) { return CheckKinds(arguments.begin(), 0, arguments.size()); }

SqlText::~SqlText() {
  if (single_) conn_.statements().Put(sql_, std::move(single_));
}

template <class Step>
Status SqlText::RunSingle(const ListView& arguments, Step&& run) {
  Status done = BindChecked(conn_.db(), single_.get(), arguments);
  if (done.ok()) done = run(single_.get(), /*last=*/true);
  if (!done.ok()) {
    single_.reset();
    return done;
  }
  // Done with it until the next run: a statement left on a row would hold
  // its read lock.
  sqlite3_reset(single_.get());
  return Status::Ok();
}

template <class Step>
Status SqlText::RunEach(const ListView& arguments, Step&& run) {
  // A known single statement checks the kinds as it binds; a text run
  // statement by statement checks them all before its first one runs.
  if (single_) return RunSingle(arguments, std::forward<Step>(run));
  if (Status checked = CheckArguments(arguments); !checked.ok()) return checked;
  StatementSequence statements(conn_, sql_, arguments, BindCopy::kNo, &single_);
  return statements.ForEach([&](sqlite3_stmt* stmt) { return run(stmt, statements.AtEnd()); });
}

Result<ExecResult> SqlText::Exec(const ListView& arguments, bool want_result) {
  sqlite3* db = conn_.db();
  int64_t last_statement_changes = 0;
  Status done = RunEach(arguments, [&](sqlite3_stmt* stmt, bool) -> Status {
    // Each call into SQLite takes the connection's mutex: the counts are
    // read only when someone wants them.
    const int64_t changes_before = want_result ? sqlite3_total_changes64(db) : 0;
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return SqliteFailure(db);
    if (want_result) last_statement_changes = sqlite3_total_changes64(db) - changes_before;
    return Status::Ok();
  });
  if (!done.ok()) return done.error();
  if (!want_result) return ExecResult{};
  return ExecResult{sqlite3_last_insert_rowid(db), sqlite3_changes64(db), last_statement_changes};
}

Status SqlText::Query(const ListView& arguments, Bytes& out) {
  sqlite3* db = conn_.db();
  const size_t start = out.size();
  bool wrote = false;
  Status done = RunEach(arguments, [&](sqlite3_stmt* stmt, bool last) -> Status {
    // Only the last statement's rows are replied; those before it run to
    // their end.
    if (!last) return StepThrough(db, stmt);
    wrote = true;
    return EncodeRows(db, stmt, out);
  });
  if (!done.ok()) {
    out.resize(start);
    return done;
  }
  if (!wrote) {
    // A text without statements: no columns, no rows.
    static const std::vector<bool> kNoColumns;
    RowsEncoder(out, nullptr, kNoColumns).Finish();
  }
  return Status::Ok();
}

Status SqlText::Run(const ListView& arguments) {
  sqlite3* db = conn_.db();
  return RunEach(arguments, [db](sqlite3_stmt* stmt, bool) { return StepThrough(db, stmt); });
}

Result<StatementPtr> PrepareLastStatement(Connection& conn, std::string_view sql, const ListView& arguments) {
  Status checked = CheckArguments(arguments);
  if (!checked.ok()) return checked.error();
  // The last statement lives on in a cursor, after the call's message.
  StatementSequence statements(conn, sql, arguments, BindCopy::kYes);
  StatementPtr last;
  Status done = statements.ForEach([&](sqlite3_stmt* stmt) -> Status {
    // An earlier statement runs to its end; its rows are not wanted.
    if (!statements.AtEnd()) return StepThrough(conn.db(), stmt);
    last = statements.Detach();
    return Status::Ok();
  });
  if (!done.ok()) return done.error();
  return last;
}

}  // namespace rumo::database
