// The store against an independent LevelDB reader and writer: plyvel, run as
// another process.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "plugins/preferences/test_support.h"

namespace rumo::preferences {
namespace {

using test_kit::DumpWithPlyvel;
using test_kit::HeldByPlyvel;
using test_kit::Hex;
using test_kit::KeyValue;
using test_kit::RunningPlugin;
using test_kit::RunPlyvel;
using test_kit::TempHome;

// Sum of the table files' sizes, and how many there are.
std::pair<uintmax_t, int> TableFiles(const std::string& store) {
  uintmax_t bytes = 0;
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(store)) {
    // Only table files count. The journal also holds records but is not compressed, so including
    // it would spoil the size checks.
    if (entry.path().extension() == ".ldb") {
      bytes += entry.file_size();
      ++count;
    }
  }
  return {bytes, count};
}

// Taking ints lets character literals and values such as 0xF8 stand in one braced list, where a
// list of char could reject them as narrowing. Zero bytes are kept, which a plain C string would
// cut at.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

TEST(StoreInteropTest, PlyvelReadsWhatThePluginWrote) {
  TempHome home;
  const std::vector<std::pair<std::string, Value>> records = {
      {"flutter.double", Value(1.5)},
      {"flutter.int32", Value(int32_t{42})},
      {"flutter.int64", Value(int64_t{-5000000000})},
      {"flutter.string", Value("hello")},
      {"flutter.list", Value(ValueList{Value("a"), Value("")})},
      {"flutter.null", Value()},
      {"flutter.true", Value(true)},
      {"plain key", Value(std::vector<uint8_t>{9, 8})},
  };
  {
    // The inner scope closes the plugin before the dump, because LevelDB lets one process at a
    // time open a store.
    RunningPlugin plugin;
    ASSERT_TRUE(plugin.Start().ok());
    // Every type goes through setString, and the checks below expect the value's own type to be
    // stored, also for the key without a "flutter." prefix.
    for (const auto& [key, value] : records) ASSERT_TRUE(plugin.Call("setString", KeyValue(key, value)).is_success());
  }
  const auto dumped = DumpWithPlyvel(home.StorePath());
  std::map<std::string, std::string> stored(dumped.begin(), dumped.end());
  // Equal sizes, together with finding each key below, rule out extra entries in the store.
  ASSERT_EQ(stored.size(), records.size());
  for (const auto& [key, value] : records) {
    ASSERT_TRUE(stored.count(key)) << key;
    const rumo::Bytes encoded = EncodeValue(value);
    EXPECT_EQ(Hex(stored[key]), Hex(encoded)) << key;
  }
  // Byte for byte, written out by hand.
  EXPECT_EQ(stored["flutter.double"], Bytes({0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
  // The type byte, then the number with its low byte first. Unlike the double above, whose zeros
  // after the type byte bring the number to offset 8, it has no padding.
  EXPECT_EQ(stored["flutter.int32"], Bytes({0x03, 42, 0, 0, 0}));
  EXPECT_EQ(stored["flutter.string"], Bytes({0x07, 5, 'h', 'e', 'l', 'l', 'o'}));
  // Type byte, element count, then each element with a type byte of its own: "a" is 07 01 61 and
  // the empty string is 07 00.
  EXPECT_EQ(stored["flutter.list"], Bytes({0x0C, 2, 0x07, 1, 'a', 0x07, 0}));
  EXPECT_EQ(stored["flutter.null"], Bytes({0x00}));
  EXPECT_EQ(stored["flutter.true"], Bytes({0x01}));
}

TEST(StoreInteropTest, ThePluginsTablesAreSnappyCompressed) {
  TempHome home;
  const std::string big(64 << 10, 'a');
  constexpr int kRecords = 80;  // 5 MiB: more than the 4 MiB write buffer, so a table gets written
  {
    RunningPlugin plugin;
    ASSERT_TRUE(plugin.Start().ok());
    for (int i = 0; i < kRecords; ++i) {
      ASSERT_TRUE(plugin.Call("setString", KeyValue("flutter.big" + std::to_string(i), Value(big))).is_success());
    }
  }  // closing waits for the table being written
  // About 64 of the 80 records fill the write buffer and go to a table; the rest can still be in
  // the journal, which this sum leaves out. The dump below has to find all 80.
  const auto [table_bytes, tables] = TableFiles(home.StorePath());
  // Without a table the sum would be 0 and the size check would pass without proving anything.
  ASSERT_GE(tables, 1);
  EXPECT_LT(table_bytes, uintmax_t{1} << 20) << "4 MiB of records should compress far below 1 MiB";
  const auto dumped = DumpWithPlyvel(home.StorePath());
  ASSERT_EQ(dumped.size(), size_t{kRecords});
  const rumo::Bytes encoded = EncodeValue(Value(big));
  for (const auto& [key, value] : dumped) {
    EXPECT_EQ(Hex(value), Hex(encoded)) << key;
  }
}

TEST(StoreInteropTest, ThePluginReadsWhatPlyvelWrote) {
  TempHome home;
  // No plugin has run in this home yet, so the directories above the store are made here.
  std::filesystem::create_directories(std::filesystem::path(home.StorePath()).parent_path());
  const std::string input = home.path() + "/records.txt";
  ValueMap expected;
  {
    // Closed at the end of this scope, so the lines are flushed to disk before the other process
    // reads them.
    std::ofstream lines(input);
    // Hand-written codec bytes, independent of this program's encoder.
    const std::pair<const char*, const char*> records[] = {
        {"flutter.double", "06" "00000000000000" "000000000000f83f"},  // 1.5: type, 7 zeros, IEEE
        {"flutter.int32", "03feffffff"},                          // -2
        {"flutter.int64", "04" "0000000000010000"},  // 1 << 40
        {"flutter.list", "0c020701610700"},                       // ["a", ""]
        {"flutter.null", "00"},
        {"flutter.string", "070568656c6c6f"},  // "hello"
        {"flutter.true", "01"},
    };
    // Keys are written in hex like the values, so no byte in them can be mistaken for the space or
    // the line end that separates the fields.
    for (const auto& [key, value] : records) lines << Hex(std::string(key)) << ' ' << value << '\n';
    expected.Append(Value("flutter.double"), Value(1.5));
    expected.Append(Value("flutter.int32"), Value(int32_t{-2}));
    expected.Append(Value("flutter.int64"), Value(int64_t{1} << 40));
    expected.Append(Value("flutter.list"), Value(ValueList{Value("a"), Value("")}));
    expected.Append(Value("flutter.null"), Value());
    expected.Append(Value("flutter.string"), Value("hello"));
    expected.Append(Value("flutter.true"), Value(true));
    // Enough compressible records that the compacted tables hold many Snappy blocks.
    const std::string text(1000, 'x');
    // A size of 254 or more does not fit the one-byte form, so a marker byte fe comes first and
    // the size follows in two bytes, low byte first: e8 03 for 1000.
    const std::string encoded = "07fee803" + Hex(text);  // size 1000: 254, then 0x03e8
    for (int i = 0; i < 1000; ++i) {
      char key[32];
      // Padding to four digits makes byte order match number order: lots.0010 sorts after
      // lots.0009, whereas lots.10 would come before lots.9.
      std::snprintf(key, sizeof key, "lots.%04d", i);
      lines << Hex(std::string(key)) << ' ' << encoded << '\n';
      expected.Append(Value(key), Value(text));
    }
  }
  const auto written = RunPlyvel({"write", home.StorePath(), input});
  ASSERT_EQ(written.exit_status, 0) << written.output;
  const auto [table_bytes, tables] = TableFiles(home.StorePath());
  // Fails if every record is still in the journal, where the size check below would see 0 bytes.
  ASSERT_GE(tables, 1);
  EXPECT_LT(table_bytes, uintmax_t{200} << 10) << "1 MB of records should be Snappy-compressed";

  RunningPlugin plugin;
  const Status started = plugin.Start();
  ASSERT_TRUE(started.ok()) << started.error().message();
  const ValueMap all = plugin.GetAll();
  std::vector<std::pair<Value, Value>> sorted(expected.begin(), expected.end());
  // LevelDB's default comparator orders keys by unsigned bytes, and std::string compares the same
  // way, so this gives the order in which the store is iterated.
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return a.first.AsString() < b.first.AsString(); });
  ValueMap in_order;
  for (auto& [key, value] : sorted) in_order.Append(key, value);
  // Covers 1007 entries: the 7 typed records and the 1000 long strings.
  EXPECT_EQ(all, in_order);
}

// The lock is tested across processes because POSIX file locks do not conflict within one process;
// LevelDB reports a second open in the same process with a different message.
TEST(StoreInteropTest, AnotherProcessHoldingTheStoreFailsStartUp) {
  TempHome home;
  { RunningPlugin creator;  ASSERT_TRUE(creator.Start().ok()); }
  {
    HeldByPlyvel held(home.StorePath());
    // Makes sure the other process really has the store open; otherwise the start below would have
    // nothing to collide with.
    ASSERT_TRUE(held.holding());
    RunningPlugin second;
    const Status started = second.Start();
    ASSERT_FALSE(started.ok());
    // The plugin's own prefix, followed by LevelDB's error text unchanged: the lock file's path
    // and the system's message for a lock that is already taken.
    EXPECT_EQ(started.error().message(), "failed to open leveldb for shared_preferences: IO error: lock " +
                                             home.StorePath() + "/LOCK: Resource temporarily unavailable");
  }
  // And the other way round: the plugin's lock keeps another process out.
  RunningPlugin first;
  // This start succeeds only if the lock was given up when the holder above went out of scope.
  ASSERT_TRUE(first.Start().ok());
  // Runs while the plugin is still alive and holding the lock, and looks for the same system
  // message from the other side.
  const auto tried = RunPlyvel({"try-open", home.StorePath()});
  EXPECT_NE(tried.output.find("Resource temporarily unavailable"), std::string::npos) << tried.output;
}

}  // namespace
}  // namespace rumo::preferences
