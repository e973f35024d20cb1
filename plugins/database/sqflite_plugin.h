// Serves the channel "com.tekartik.sqflite", and the same methods on
// "com.davidmartos96.sqflite_sqlcipher": SQLCipher databases opened, used
// and closed by the Flutter side in the sqflite protocol.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "plugins/database/database_table.h"
#include "shell/channels/method_channel.h"
#include "shell/channels/plugin.h"

namespace rumo::database {

class CallScope;
struct StatementRequest;

inline constexpr char kSqfliteChannel[] = "com.tekartik.sqflite";
inline constexpr char kSqlCipherChannel[] = "com.davidmartos96.sqflite_sqlcipher";

class SqflitePlugin : public Plugin {
 public:
  SqflitePlugin(std::string vendor_name, std::string application_name)
      : vendor_name_(std::move(vendor_name)), application_name_(std::move(application_name)) {}
  std::string TypeName() const override { return "SqflitePlugin"; }
  Status InitPlugin(Messenger& messenger) override;

 private:
  // Database lifecycle (sqflite_plugin.cpp).
  MethodResult OpenDatabase(const Value& args);
  MethodResult CloseDatabase(const Value& args);
  MethodResult DeleteDatabase(const Value& args);
  MethodResult DatabaseExists(const Value& args);
  MethodResult Options(const Value& args);
  MethodResult DebugMode(const Value& args);
  MethodResult Debug(const Value& args);

  // Statements (statement_methods.cpp): their arguments read in place, their
  // replies encoded as they are made.
  enum class StatementMethod { kExecute, kInsert, kUpdate, kQuery };
  Result<Bytes> RunStatement(StatementMethod method, const EncodedCall& call);
  Result<Bytes> Batch(const EncodedCall& call);
  // An "execute" that may start a transaction by id.
  Result<Bytes> BeginTransaction(CallScope& call, const StatementRequest& request);

  // Cursors (cursor_methods.cpp).
  Result<Bytes> OpenCursor(CallScope& call, const StatementRequest& request, size_t page_size);
  Result<Bytes> QueryCursorNext(const EncodedCall& call);

  // Log levels that "options" sets.
  static constexpr int32_t kLogStatements = 1;
  static constexpr int32_t kLogVerbose = 2;

  // Statement diagnostics: "debugMode" true, or a log level of 1 or more.
  bool debug() const {
    return debug_.load(std::memory_order_relaxed) || log_level_.load(std::memory_order_relaxed) >= kLogStatements;
  }
  // Transaction and cursor diagnostics besides.
  bool verbose() const { return log_level_.load(std::memory_order_relaxed) >= kLogVerbose; }

  const std::string vendor_name_;
  const std::string application_name_;
  std::string databases_path_;
  DatabaseTable databases_;
  std::atomic<bool> debug_{false};
  std::atomic<int32_t> log_level_{0};
  std::atomic<bool> log_level_set_{false};
  std::vector<std::shared_ptr<MethodChannel>> channels_;
};

}  // namespace rumo::database
