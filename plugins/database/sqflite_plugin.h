// Serves the channel "com.tekartik.sqflite": SQLCipher databases opened,
// used and closed by the Flutter side in the sqflite protocol.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "plugins/database/database_table.h"
#include "shell/method_channel.h"
#include "shell/plugin.h"

namespace rumo::database {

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

  // Statements (statement_methods.cpp).
  enum class StatementMethod { kExecute, kInsert, kUpdate, kQuery };
  MethodResult RunStatement(StatementMethod method, const Value& args);
  MethodResult Batch(const Value& args);

  bool debug() const { return debug_.load(std::memory_order_relaxed); }

  const std::string vendor_name_;
  const std::string application_name_;
  std::string databases_path_;
  DatabaseTable databases_;
  std::atomic<bool> debug_{false};
  std::shared_ptr<MethodChannel> channel_;
};

}  // namespace rumo::database
