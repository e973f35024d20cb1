#include "plugins/database/sqflite_plugin.h"

#include <sqlite3.h>

#include <algorithm>

#include "plugins/database/error_replies.h"
#include "plugins/database/file_paths.h"
#include "plugins/database/key_fingerprint.h"
#include "plugins/database/open_statements.h"
#include "plugins/database/sqlite_failure.h"
#include "shell/base/logger.h"

namespace rumo::database {

namespace {

constexpr const char* kMemoryPath = ":memory:";

#if defined(__APPLE__)
constexpr const char* kOsName = "darwin";
#elif defined(__linux__)
constexpr const char* kOsName = "linux";
#else
constexpr const char* kOsName = "unknown";
#endif

#if defined(__x86_64__)
constexpr const char* kArchName = "amd64";
#elif defined(__aarch64__)
constexpr const char* kArchName = "arm64";
#else
constexpr const char* kArchName = "unknown";
#endif

void LogSqflite(const std::string& text) { RUMO_LOGF("[SQFLITE] %s\n", text.c_str()); }

// Every handler's reply leaves through here, so that each error reply has
// its line written once, as it is sent.
template <class T>
Result<T> Sent(Result<T> reply) {
  if (!reply.ok()) LogErrorReply(reply.error());
  return reply;
}

}  // namespace

Status SqflitePlugin::InitPlugin(Messenger& messenger) {
  if (vendor_name_.empty()) return Error("SqflitePlugin.VendorName must be set");
  if (application_name_.empty()) return Error("SqflitePlugin.ApplicationName must be set");
  auto home = UserHomeDir();
  if (!home.ok()) return Error::Wrap("failed to resolve user home dir", home.error());
  databases_path_ = JoinPath({*home, "Library", "Application Support", vendor_name_, application_name_});
  // SQLite initialises itself on first use, but that check is not safe
  // against two tasks opening their first databases at once; do it here,
  // before any call can run.
  if (int rc = sqlite3_initialize(); rc != SQLITE_OK) {
    return Error(std::string("failed to initialize sqlite: ") + sqlite3_errstr(rc));
  }

  // sqflite's channel, and the one the SQLCipher flavour of the client
  // calls (the same methods, the key under "password" in "openDatabase"):
  // both serve the one table of open databases, so a database opened
  // through either is the same file with the same handles.
  for (const char* name : {kSqfliteChannel, kSqlCipherChannel}) {
    std::shared_ptr<MethodChannel> channel = messenger.OpenChannel(name);
    auto bind = [this](MethodResult (SqflitePlugin::*method)(const Value&)) {
      return [this, method](const Value& args) { return Sent((this->*method)(args)); };
    };
    auto statement = [this](StatementMethod method) {
      return [this, method](const EncodedCall& call) { return Sent(RunStatement(method, call)); };
    };
    auto encoded = [this](Result<Bytes> (SqflitePlugin::*method)(const EncodedCall&)) {
      return [this, method](const EncodedCall& call) { return Sent((this->*method)(call)); };
    };
    channel->HandleEncoded("insert", statement(StatementMethod::kInsert));
    channel->HandleEncoded("batch", encoded(&SqflitePlugin::Batch));
    channel->Handle("debugMode", bind(&SqflitePlugin::DebugMode));
    channel->Handle("options", bind(&SqflitePlugin::Options));
    channel->Handle("closeDatabase", bind(&SqflitePlugin::CloseDatabase));
    channel->Handle("openDatabase", bind(&SqflitePlugin::OpenDatabase));
    channel->HandleEncoded("execute", statement(StatementMethod::kExecute));
    channel->HandleEncoded("update", statement(StatementMethod::kUpdate));
    channel->HandleEncoded("query", statement(StatementMethod::kQuery));
    channel->Handle("getPlatformVersion", [](const Value&) -> MethodResult {
      return Value(log::Format("%s %s", kOsName, kArchName));
    });
    channel->Handle("getDatabasesPath", [this](const Value&) -> MethodResult { return Value(databases_path_); });
    channel->Handle("deleteDatabase", bind(&SqflitePlugin::DeleteDatabase));
    channel->Handle("databaseExists", bind(&SqflitePlugin::DatabaseExists));
    channel->HandleEncoded("queryCursorNext", encoded(&SqflitePlugin::QueryCursorNext));
    channel->Handle("debug", bind(&SqflitePlugin::Debug));
    channels_.push_back(std::move(channel));
  }
  return Status::Ok();
}

MethodResult SqflitePlugin::OpenDatabase(const Value& args) {
  const ErrorReplies errors(FailingMethod::kOpenDatabase);
  if (!args.is(ValueKind::kMap)) return errors.Arguments("invalid arguments");
  const ValueMap& map = args.AsMap();
  std::string path = StringArg(map, "path");
  bool read_only = BoolArg(map, "readOnly");
  bool single_instance = BoolArg(map, "singleInstance") && path != kMemoryPath;

  if (path.empty()) {
    LogSqflite("invalid dbpath");
    return errors.Arguments("invalid dbpath");
  }
  RUMO_LOG("dbpath= " + path);
  // Databases are opened for writing where the file allows it; the request
  // only spares the file the rewrite at open.
  if (read_only) LogSqflite("readonly not supported");
  if (path != kMemoryPath) {
    Status made = CreateParentDirectories(path);
    if (!made.ok()) LogSqflite(made.error().message());
  }

  std::string password = StringArg(map, "password");
  if (single_instance) {
    if (auto open = databases_.FindByPath(path)) {
      // The open database is handed over only for the key it was opened
      // with; another key is refused as opening the file with it would be.
      if (!open->db->key().Matches(password)) return errors.Run(SqliteFailure(SQLITE_NOTADB));
      ValueMap reply{{"id", open->id}, {"recovered", true}};
      // A client restarted mid-transaction rolls it back by the id -1.
      if (open->db->transactions().OpenTransaction()) reply.Append("recoveredInTransaction", true);
      return Value(std::move(reply));
    }
  }

  KeyFingerprint key = KeyFingerprint::Of(password);
  auto pool = ConnectionPool::Create(path, std::move(password));
  {
    // The first connection's setup applies the key; a wrong key shows up
    // there or in the first statement that reads the file.
    auto lease = pool->Acquire();
    if (!lease.ok()) {
      (void)pool->Close();
      return errors.Run(lease.error());
    }
    // The compaction rewrites the file, which a read-only open must not do
    // (and cannot, on a write-protected file); reading the schema still
    // proves the key.
    Status checked;
    if (read_only) {
      checked = ReadSchema(lease->db());
    } else if (auto compacted = Compact(lease->db()); !compacted.ok()) {
      checked = compacted.error();
    } else if (!compacted->skipped.empty()) {
      LogSqflite("compaction skipped, database opened as it is: " + compacted->skipped);
    }
    if (!checked.ok()) {
      Error failure = errors.Run(checked.error());
      (void)pool->Close();
      return failure;
    }
  }
  int32_t id = databases_.Register(std::make_shared<Database>(std::move(pool), std::move(path), single_instance, key));
  return Value(ValueMap{{"id", id}, {"recovered", false}});
}

MethodResult SqflitePlugin::CloseDatabase(const Value& args) {
  const ErrorReplies errors(FailingMethod::kCloseDatabase);
  auto open = databases_.Lookup(args);
  if (!open.ok()) return errors.UnknownDatabase(open.error());
  Status closed = open->db->Close();
  databases_.Remove(open->id);
  if (!closed.ok()) return errors.Run(closed.error());
  return Value();
}

MethodResult SqflitePlugin::DeleteDatabase(const Value& args) {
  // The path alone, or (as today's Flutter side sends it) {"path": path}.
  std::string path;
  if (args.is(ValueKind::kString)) {
    path = args.AsString();
  } else if (args.is(ValueKind::kMap) && args.AsMap().Contains("path")) {
    path = StringArg(args.AsMap(), "path");
  } else {
    return Value();
  }
  if (path == kMemoryPath) return Value();
  // Every handle on the file is closed and forgotten first: none may write
  // to the removed file, and a later single-instance open must make a new
  // one.
  for (const auto& open : databases_.All()) {
    if (IsMemoryPath(open.db->path()) || !SameFile(open.db->path(), path)) continue;
    databases_.Remove(open.id);
    Status closed = open.db->Close();
    if (!closed.ok()) LogSqflite(closed.error().message());
  }
  Status removed = RemoveDatabaseFiles(path);
  if (!removed.ok()) return ErrorReplies(FailingMethod::kDeleteDatabase).Run(removed.error());
  return Value();
}

MethodResult SqflitePlugin::DatabaseExists(const Value& args) {
  // The Flutter side asks before it creates or copies a database, so the
  // answer must reflect the file system.
  if (!args.is(ValueKind::kMap)) return Value(false);
  const Value* path = args.AsMap().Find("path");
  if (!path || !path->is(ValueKind::kString)) return Value(false);
  const std::string& text = path->AsString();
  if (text.empty() || IsMemoryPath(text)) return Value(false);
  return Value(PathExists(text));
}

MethodResult SqflitePlugin::Options(const Value& args) {
  if (!args.is(ValueKind::kMap)) {
    return ErrorReplies(FailingMethod::kOptions).Arguments("invalid param for option call");
  }
  const ValueMap& map = args.AsMap();
  // Accepted for the protocol's sake; rows replies keep their one form.
  (void)BoolArg(map, "PARAM_QUERY_AS_MAP_LIST");
  if (std::optional<int64_t> wanted = OptionalInteger(map, "logLevel", NullMeans::kWrongKind)) {
    log_level_.store(static_cast<int32_t>(std::clamp<int64_t>(*wanted, INT32_MIN, INT32_MAX)),
                     std::memory_order_relaxed);
    log_level_set_.store(true, std::memory_order_relaxed);
  }
  // Keys of newer clients that mean nothing here are let through.
  return Value();
}

MethodResult SqflitePlugin::Debug(const Value& args) {
  if (!args.is(ValueKind::kMap)) return ErrorReplies(FailingMethod::kDebug).Arguments("invalid arguments");
  // "get" is the one command; others have nothing to do here.
  if (StringArg(args.AsMap(), "cmd") != "get") return Value();
  ValueMap databases;
  for (const auto& open : databases_.All()) {
    databases.Append(std::to_string(open.id),
                     ValueMap{{"path", open.db->path()}, {"singleInstance", open.db->single_instance()}});
  }
  ValueMap reply{{"databases", std::move(databases)}};
  if (log_level_set_.load(std::memory_order_relaxed)) {
    reply.Append("logLevel", log_level_.load(std::memory_order_relaxed));
  }
  return Value(std::move(reply));
}

MethodResult SqflitePlugin::DebugMode(const Value& args) {
  if (!args.is(ValueKind::kBool)) return ErrorReplies(FailingMethod::kDebugMode).Arguments("Invalid argument type");
  debug_.store(args.AsBool(), std::memory_order_relaxed);
  return Value();
}

}  // namespace rumo::database
