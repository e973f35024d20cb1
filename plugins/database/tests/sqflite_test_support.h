// A fixture that runs the database channel through the real dispatcher, with
// HOME and the XDG variables pointed at a fresh temporary directory.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugins/database/sqflite_plugin.h"
#include "shell/channels/value_view.h"
#include "shell/testing/channel_harness.h"
#include "shell/testing/scoped_environment.h"
#include "shell/testing/temp_dir.h"

namespace rumo {
// Readable values in test failures.
inline void PrintTo(const Value& value, std::ostream* out) { *out << DebugString(value); }
}  // namespace rumo

namespace rumo::database::test_kit {

using rumo::test_kit::ChannelHarness;
using rumo::test_kit::Reply;
using rumo::test_kit::ScopedEnvironment;
using rumo::test_kit::TempDir;

inline constexpr const char* kChannel = "com.tekartik.sqflite";

// Argument values encoded as the channel hands them over, and read in place.
class EncodedArguments {
 public:
  EncodedArguments(ValueList values = {}) : bytes_(EncodeValue(Value(std::move(values)))) {}
  operator ListView() const { return ValueView(bytes_, 0).AsList(); }

 private:
  Bytes bytes_;
};

// A rows reply written by the SQL runner (after a leading envelope byte, as
// in a reply), decoded.
inline Result<Value> DecodedRows(const Bytes& reply) {
  auto envelope = DecodeEnvelope(reply);
  if (!envelope) return envelope.error();
  return envelope->result;
}

inline ValueMap Statement(int32_t id, std::string sql, ValueList arguments = {}) {
  ValueMap args{{"id", id}, {"sql", std::move(sql)}};
  if (!arguments.empty()) args.Set("arguments", std::move(arguments));
  return args;
}

inline ValueMap Operation(std::string method, std::string sql, ValueList arguments = {}) {
  ValueMap op{{"method", std::move(method)}, {"sql", std::move(sql)}};
  if (!arguments.empty()) op.Set("arguments", std::move(arguments));
  return op;
}

// The error reply a failed SQL operation gets inside a batch.
inline Value ErrorEntry(const std::string& message) {
  return ValueMap{{"error", ValueMap{{"code", "sqlite_error"}, {"message", message}, {"data", "data"}}}};
}

class SqfliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::make_unique<TempDir>("rumo-db");
    environment_ = std::make_unique<ScopedEnvironment>();
    environment_->Set("HOME", home_->path());
    environment_->Set("XDG_DATA_HOME", *home_ / ".local/share");
    environment_->Set("XDG_CONFIG_HOME", *home_ / ".config");
    environment_->Set("XDG_CACHE_HOME", *home_ / ".cache");
    plugin_ = std::make_unique<SqflitePlugin>("q7", "rumo1");
    harness_ = std::make_unique<ChannelHarness>();
    Status init = harness_->Init(*plugin_);
    ASSERT_TRUE(init.ok()) << init.error().message();
  }

  void TearDown() override {
    harness_.reset();
    plugin_.reset();
    environment_.reset();
    home_.reset();
  }

  const TempDir& home() const { return *home_; }
  std::string DbPath(const std::string& name) const { return *home_ / ("db/" + name); }

  Reply Call(const std::string& method, const Value& args = Value()) { return CallOn(kChannel, method, args); }
  // The same on a channel named.
  Reply CallOn(const std::string& channel, const std::string& method, const Value& args = Value()) {
    return harness_->Call(channel, method, args);
  }
  std::future<Reply> CallAsync(const std::string& method, const Value& args = Value()) {
    return harness_->CallAsync(kChannel, method, args);
  }

  // A call that must succeed; its reply value.
  Value Ok(const std::string& method, const Value& args = Value()) {
    Reply reply = Call(method, args);
    EXPECT_TRUE(reply.is_success()) << method << ": " << reply.code << " " << reply.message;
    return reply.value;
  }

  // Opens a database and returns its id (0 on failure, after failing the test).
  int32_t Open(const std::string& path, const std::string& password = "", bool single_instance = false) {
    ValueMap args{{"path", path}};
    if (!password.empty()) args.Set("password", password);
    if (single_instance) args.Set("singleInstance", true);
    Reply reply = Call("openDatabase", args);
    EXPECT_TRUE(reply.is_success()) << reply.code << " " << reply.message;
    if (!reply.is_success()) return 0;
    const Value* id = reply.value.AsMap().Find("id");
    return id ? id->AsInt32() : 0;
  }

  void Exec(int32_t id, const std::string& sql, ValueList arguments = {}) {
    Reply reply = Call("execute", Statement(id, sql, std::move(arguments)));
    EXPECT_TRUE(reply.is_success()) << sql << ": " << reply.code << " " << reply.message;
  }

  // The "rows" of a query that must succeed.
  ValueList Rows(int32_t id, const std::string& sql, ValueList arguments = {}) {
    Value reply = Ok("query", Statement(id, sql, std::move(arguments)));
    if (!reply.is(ValueKind::kMap)) return {};
    return reply.AsMap().Find("rows")->AsList();
  }

 private:
  std::unique_ptr<TempDir> home_;
  std::unique_ptr<ScopedEnvironment> environment_;
  std::unique_ptr<SqflitePlugin> plugin_;
  std::unique_ptr<ChannelHarness> harness_;
};

}  // namespace rumo::database::test_kit
