/*
 * Turns failures into error replies whose code depends on the method and the kind of failure. An
 * ErrorReplies holds its method; its builders look up that method's row in a constant table and
 * pair the code found there with the failure's text. LogErrorReply later goes by that code alone
 * when it decides whether to print.
 */
#include "plugins/database/error_replies.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "plugins/database/sqlite_failure.h"
#include "shell/base/logger.h"

namespace rumo::database {

namespace {

constexpr const char* kSql = kSqliteErrorCode;
constexpr const char* kPlain = "error";
// Keeps a plain reply equal in code to an Error built without one.
static_assert(std::string_view(kPlain) == Error::kDefaultCode);

// Which code each method's failures reply, by kind of failure. A method
// that never meets a kind of failure has its other failures' code there.
struct ReplyCodes {
  FailingMethod method;
  const char* arguments;
  const char* unknown_database;
  const char* sqlite;
  const char* host;
};

constexpr ReplyCodes kReplyCodes[] = {
    //                                 arguments  unknown db  SQLite  host
    {FailingMethod::kOpenDatabase,     kPlain,    kSql,       kSql,   kSql},
    {FailingMethod::kCloseDatabase,    kPlain,    kPlain,     kPlain, kPlain},
    {FailingMethod::kDeleteDatabase,   kSql,      kSql,       kSql,   kSql},
    {FailingMethod::kOptions,          kPlain,    kPlain,     kPlain, kPlain},
    {FailingMethod::kDebug,            kPlain,    kPlain,     kPlain, kPlain},
    {FailingMethod::kDebugMode,        kSql,      kSql,       kSql,   kSql},
    {FailingMethod::kExecute,          kSql,      kSql,       kSql,   kSql},
    // The host's own findings while an insert or update runs stay plain.
    {FailingMethod::kInsert,           kSql,      kSql,       kSql,   kPlain},
    {FailingMethod::kUpdate,           kSql,      kPlain,     kSql,   kPlain},
    {FailingMethod::kQuery,            kSql,      kSql,       kSql,   kSql},
    {FailingMethod::kBatch,            kSql,      kSql,       kSql,   kSql},
    {FailingMethod::kQueryCursorNext,  kSql,      kSql,       kSql,   kSql},
};

// Compares each row's method with its position, so two swapped rows stop the build.
constexpr bool RowsInEnumOrder() {
  for (size_t i = 0; i < std::size(kReplyCodes); ++i) {
    if (kReplyCodes[i].method != static_cast<FailingMethod>(i)) return false;
  }
  return true;
}
static_assert(RowsInEnumOrder(), "a row for each method, in the enum's order");

// Indexes by the enum's value, so the enum must count from 0 without gaps, and a new method needs
// a row at its own position.
const ReplyCodes& CodesOf(FailingMethod method) { return kReplyCodes[static_cast<size_t>(method)]; }

// Lists keep their order, while map entries are sorted, so that the text does not depend on how
// the map was filled. An empty map gives "map[]".
std::string SortedDebugString(const Value& value) {
  if (value.is(ValueKind::kList)) {
    std::string out = "[";
    const ValueList& items = value.AsList();
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) out += ' ';
      out += SortedDebugString(items[i]);
    }
    return out + "]";
  }
  if (!value.is(ValueKind::kMap)) return DebugString(value);
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [key, item] : value.AsMap()) {
    entries.emplace_back(SortedDebugString(key), SortedDebugString(item));
  }
  // Sorts by the rendered key, then the rendered value: the code, message and data of an error
  // come out as code, data, message.
  std::sort(entries.begin(), entries.end());
  std::string out = "map[";
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ' ';
    out += entries[i].first + ':' + entries[i].second;
  }
  return out + "]";
}

}  // namespace

Error ErrorReplies::Arguments(std::string text) const { return Error(std::move(text), CodesOf(method_).arguments); }

Error ErrorReplies::UnknownDatabase(const Error& lookup) const {
  return Error(lookup.message(), CodesOf(method_).unknown_database);
}

// Keeps the text and picks the code by the failure's origin. For kInsert, a SQLite failure becomes
// "sqlite_error" and any other "error"; for kQuery both become "sqlite_error".
Error ErrorReplies::Run(const Error& failure) const {
  const ReplyCodes& codes = CodesOf(method_);
  return Error(failure.message(), IsSqliteFailure(failure) ? codes.sqlite : codes.host);
}

Value ErrorMap(const Error& error) {
  return ValueMap{{"error", ValueMap{{"code", error.code()}, {"message", error.message()}, {"data", "data"}}}};
}

void LogErrorReply(const Error& error) {
  // Tests the code, not the origin, so a host failure that the table maps to "sqlite_error" is
  // printed too.
  if (error.code() != kSqliteErrorCode) return;
  PrintLine("error map " + SortedDebugString(ErrorMap(error)));
}

}  // namespace rumo::database
