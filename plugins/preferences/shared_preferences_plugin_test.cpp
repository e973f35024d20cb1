/*
 * Drives the preferences plugin by calls on its channel and checks both the replies and what a
 * real LevelDB store keeps on disk. PreferencesTest starts the plugin inside each test and can
 * restart it, so that values are read back from the files. Some tests write raw records through
 * PreferencesStore instead, and must close the plugin first because an open store holds its
 * directory's lock. StartUpTest leaves the start to each test, since most of its cases expect
 * InitPlugin to fail with an exact text.
 */
#include "plugins/preferences/shared_preferences_plugin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cmath>
#include <fstream>
#include <future>
#include <limits>

#include "plugins/preferences/test_support.h"

namespace rumo::preferences {
namespace {

using rumo::test_kit::Reply;
using test_kit::KeyOnly;
using test_kit::KeyValue;
using test_kit::RunningPlugin;
using test_kit::TempHome;

// One preference of every kind the codec carries, with the method the
// Flutter side would send it by (any set method stores any kind).
struct Preference {
  const char* method;
  std::string key;
  Value value;
};

// The keys are distinct, as InKeyOrder needs, and deliberately not in byte order. The
// 70000-character string is longer than a 16-bit length can express (65535), and 1 << 40 does not
// fit in an int32, so the wider encodings are exercised too. The last two keys show that neither a
// "flutter." prefix nor a non-empty key is required.
std::vector<Preference> EveryKind() {
  return {
      {"setBool", "flutter.true", Value(true)},
      {"setBool", "flutter.false", Value(false)},
      {"setInt", "flutter.int32", Value(int32_t{-7})},
      {"setInt", "flutter.int32max", Value(std::numeric_limits<int32_t>::max())},
      {"setInt", "flutter.int64", Value(int64_t{1} << 40)},
      {"setInt", "flutter.int64min", Value(std::numeric_limits<int64_t>::min())},
      {"setDouble", "flutter.double", Value(3.25)},
      {"setDouble", "flutter.negzero", Value(-0.0)},
      {"setDouble", "flutter.inf", Value(std::numeric_limits<double>::infinity())},
      {"setString", "flutter.string", Value("héllo, wörld")},
      {"setString", "flutter.empty", Value("")},
      {"setString", "flutter.long", Value(std::string(70000, 'x'))},
      {"setStringList", "flutter.list", Value(ValueList{Value("a"), Value(""), Value("ç")})},
      {"setStringList", "flutter.emptylist", Value(ValueList{})},
      {"setString", "flutter.null", Value()},
      {"setString", "flutter.bytes", Value(std::vector<uint8_t>{0, 1, 254, 255})},
      {"setString", "flutter.int32s", Value(std::vector<int32_t>{1, -2, 3})},
      {"setString", "flutter.int64s", Value(std::vector<int64_t>{int64_t{1} << 50, -1})},
      {"setString", "flutter.float64s", Value(std::vector<double>{0.5, -1e300})},
      {"setString", "flutter.big", Value(BigInteger{"123456789012345678901234567890"})},
      {"setString", "flutter.map",
       Value(ValueMap{{Value("a"), Value(int32_t{1})}, {Value(int32_t{2}), Value(ValueList{Value(1.5)})}})},
      {"setString", "flutter.mixed", Value(ValueList{Value(), Value(true), Value(2.5), Value("s")})},
      {"setString", "no prefix at all", Value("kept as is")},
      {"setString", "", Value("the empty key")},
  };
}

// The map "getAll" should reply: every key once, in bytewise key order.
ValueMap InKeyOrder(std::vector<Preference> preferences) {
  // std::string compares chars as unsigned bytes, which is the order of the store's bytewise
  // comparator. Duplicates are not merged: a key given twice would appear twice here but only once
  // in the store, so callers pass distinct keys.
  std::stable_sort(preferences.begin(), preferences.end(),
                   [](const Preference& a, const Preference& b) { return a.key < b.key; });
  ValueMap map;
  for (const Preference& p : preferences) map.Append(Value(p.key), p.value);
  return map;
}

class PreferencesTest : public ::testing::Test {
 protected:
  // A failed ASSERT returns from this helper only; the calling test goes on.
  void StartPlugin() {
    plugin_ = std::make_unique<RunningPlugin>();
    const Status started = plugin_->Start();
    ASSERT_TRUE(started.ok()) << started.error().message();
  }
  void Restart() {
    // The old plugin must be gone before the new one starts: its open store holds the LevelDB
    // lock, and a second open in the same process fails.
    plugin_.reset();
    StartPlugin();
  }
  // The default is the reply of set, remove, clear and commit; a read passes the map it expects.
  void ExpectSuccess(const Reply& reply, const Value& value = Value(true)) {
    ASSERT_TRUE(reply.is_success()) << reply.code << ": " << reply.message;
    EXPECT_EQ(reply.value, value);
  }

  // Declared before plugin_, so it is destroyed after it: the store is closed while its home still
  // exists.
  TempHome home_;
  std::unique_ptr<RunningPlugin> plugin_;
};

TEST_F(PreferencesTest, EveryKindComesBackWithItsKindAcrossARestart) {
  StartPlugin();
  const std::vector<Preference> preferences = EveryKind();
  for (const Preference& p : preferences) ExpectSuccess(plugin_->Call(p.method, KeyValue(p.key, p.value)));
  const ValueMap expected = InKeyOrder(preferences);
  EXPECT_EQ(plugin_->GetAll(), expected);

  // The first getAll could be answered from the memory of the handle that did the writes; after a
  // restart the records have to come from the files.
  Restart();
  const ValueMap after = plugin_->GetAll();
  EXPECT_EQ(after, expected);
  // -0.0 == 0.0, so check the sign survived too.
  const Value* negzero = after.Find("flutter.negzero");
  // Ends the test here if the key is missing, because the next line dereferences the pointer.
  ASSERT_NE(negzero, nullptr);
  EXPECT_TRUE(std::signbit(negzero->AsDouble()));
}

TEST_F(PreferencesTest, TheValuesKindWinsOverTheMethodName) {
  StartPlugin();
  ExpectSuccess(plugin_->Call("setBool", KeyValue("flutter.b", Value("a string"))));
  ExpectSuccess(plugin_->Call("setInt", KeyValue("flutter.i", Value(1.5))));
  ExpectSuccess(plugin_->Call("setDouble", KeyValue("flutter.d", Value(int32_t{2}))));
  // Listed in key order (b, d, i), not in the order of the calls (b, i, d), because a scan returns
  // keys in byte order.
  EXPECT_EQ(plugin_->GetAll(), (ValueMap{{Value("flutter.b"), Value("a string")},
                                         {Value("flutter.d"), Value(int32_t{2})},
                                         {Value("flutter.i"), Value(1.5)}}));
}

// Set stores a null Value when the map has no "value", so the key exists afterwards and looks the
// same as one set to null explicitly.
TEST_F(PreferencesTest, AMissingValueStoresNull) {
  StartPlugin();
  ExpectSuccess(plugin_->Call("setString", KeyOnly("flutter.missing")));
  ExpectSuccess(plugin_->Call("setString", KeyValue("flutter.null", Value())));
  EXPECT_EQ(plugin_->GetAll(),
            (ValueMap{{Value("flutter.missing"), Value()}, {Value("flutter.null"), Value()}}));
}

TEST_F(PreferencesTest, SetRemoveClearAndCommit) {
  StartPlugin();
  EXPECT_EQ(plugin_->GetAll(), ValueMap{});
  ExpectSuccess(plugin_->Call("setInt", KeyValue("flutter.n", Value(int32_t{1}))));
  // The second set of the same key replaces the first, so getAll shows one entry with 2.
  ExpectSuccess(plugin_->Call("setInt", KeyValue("flutter.n", Value(int32_t{2}))));
  ExpectSuccess(plugin_->Call("setString", KeyValue("flutter.s", Value("s"))));
  EXPECT_EQ(plugin_->GetAll(),
            (ValueMap{{Value("flutter.n"), Value(int32_t{2})}, {Value("flutter.s"), Value("s")}}));

  // Deleting an absent key succeeds in LevelDB, so the reply is the same as for a key that was
  // there.
  ExpectSuccess(plugin_->Call("remove", KeyOnly("flutter.never.stored")));
  ExpectSuccess(plugin_->Call("remove", KeyOnly("flutter.n")));
  ExpectSuccess(plugin_->Call("commit"));
  // The commit handler does not look at its argument, so a string where others need a map is no
  // error.
  ExpectSuccess(plugin_->Call("commit", Value("ignored")));
  EXPECT_EQ(plugin_->GetAll(), (ValueMap{{Value("flutter.s"), Value("s")}}));

  // A key outside "flutter." shows that a plain clear has no prefix limit: KeyFilter::All has an
  // empty prefix and no allow list.
  ExpectSuccess(plugin_->Call("setBool", KeyValue("other", Value(true))));
  ExpectSuccess(plugin_->Call("clear"));
  EXPECT_EQ(plugin_->GetAll(), ValueMap{});
  Restart();
  EXPECT_EQ(plugin_->GetAll(), ValueMap{});
}

// On a Flutter method channel an empty reply means "not implemented", which is distinct from an
// error reply.
TEST_F(PreferencesTest, UnknownMethodsGetTheEmptyReply) {
  StartPlugin();
  EXPECT_TRUE(plugin_->Call("setFloat", KeyValue("k", Value(1.0))).is_empty());
}

TEST_F(PreferencesTest, ArgumentsOfAnotherKindFailTheCall) {
  StartPlugin();
  ExpectSuccess(plugin_->Call("setString", KeyValue("flutter.kept", Value("kept"))));
  // The rows cover an argument that is not a map, a required key that is missing, null or of
  // another kind, an "allowList" that is not a list, and a list element that is not a string. A
  // missing "value" is not among them, since it stores null.
  const std::pair<const char*, Value> cases[] = {
      {"setString", Value("not a map")},
      {"setString", Value()},
      {"setString", Value(ValueMap{{Value("value"), Value("no key")}})},
      {"setString", Value(ValueMap{{Value("key"), Value(int32_t{1})}, {Value("value"), Value("v")}})},
      {"setString", Value(ValueMap{{Value("key"), Value()}, {Value("value"), Value("v")}})},
      {"remove", Value(ValueList{Value("flutter.kept")})},
      {"remove", Value(ValueMap{})},
      {"remove", Value(ValueMap{{Value("key"), Value(int64_t{5})}})},
      {"getAllWithParameters", Value()},
      {"getAllWithParameters", Value(ValueMap{{Value("allowList"), Value()}})},
      {"getAllWithParameters", Value(ValueMap{{Value("prefix"), Value(int32_t{1})}})},
      {"clearWithParameters", Value(ValueMap{{Value("prefix"), Value("")}, {Value("allowList"), Value("x")}})},
      {"clearWithParameters",
       Value(ValueMap{{Value("prefix"), Value("")}, {Value("allowList"), Value(ValueList{Value(true)})}})},
  };
  for (const auto& [method, arguments] : cases) {
    const Reply reply = plugin_->Call(method, arguments);
    ASSERT_TRUE(reply.is_error()) << method << " " << DebugString(arguments);
    EXPECT_EQ(reply.code, "error");
  }
  // None of the failed calls may have changed the store. The clear rows have the empty prefix,
  // which matches every key, but the filter is built before Clear runs, so their bad "allowList"
  // stops the call before a record is deleted.
  EXPECT_EQ(plugin_->GetAll(), (ValueMap{{Value("flutter.kept"), Value("kept")}}));
}

// One bad record fails the whole getAll: ReadPreferences stops its scan there and answers the
// error, not the entries gathered so far. A record with no bytes at all is among the cases; it is
// an error and does not read as null.
TEST_F(PreferencesTest, AnUndecodableRecordFailsGetAllUntilRemoved) {
  const std::pair<std::vector<uint8_t>, const char*> cases[] = {
      {{0xFF}, "invalid message value type"},
      {{}, "message corrupted: unexpected end of data"},
      {{0x07, 0x05, 'a', 'b'}, "message corrupted: unexpected end of data"},
      {{0x00, 0x00}, "message corrupted: unexpected bytes after the value"},
  };
  for (const auto& [bytes, codec_text] : cases) {
    // Closes the store left open by the round before, so that the test can open it directly.
    plugin_.reset();
    {
      // The enclosing block closes this store again, releasing the lock before StartPlugin needs
      // it.
      auto store = PreferencesStore::Open(home_.StorePath());
      if (!store.ok()) {
        // The first round: the plugin has not created the store's parents yet.
        StartPlugin();
        plugin_.reset();
        store = PreferencesStore::Open(home_.StorePath());
      }
      ASSERT_TRUE(store.ok()) << store.error().message();
      // Put takes the bytes as they are; a set call would have encoded them as a valid value.
      ASSERT_TRUE((*store)->Put("flutter.bad", bytes).ok());
    }
    StartPlugin();
    ExpectSuccess(plugin_->Call("setString", KeyValue("flutter.good", Value("good"))));
    const Reply reply = plugin_->Call("getAll");
    ASSERT_TRUE(reply.is_error());
    EXPECT_EQ(reply.code, "error");
    EXPECT_EQ(reply.message,
              std::string("failed to get value from db: failed to decode data to message: ") + codec_text);

    // Remove works on the key alone and never decodes the value, so it can delete a record that
    // getAll cannot read. It also leaves the store readable for the next round.
    ExpectSuccess(plugin_->Call("remove", KeyOnly("flutter.bad")));
    EXPECT_EQ(plugin_->GetAll(), (ValueMap{{Value("flutter.good"), Value("good")}}));
  }
}

TEST_F(PreferencesTest, FilteredGetAllAndClear) {
  StartPlugin();
  // "flutter" and "flutterz" sort just before and just after the "flutter." keys, so a prefix
  // match that is off at either end would show.
  for (const char* key : {"flutter", "flutter.a", "flutter.b", "flutter.c", "flutterz", "other.a"}) {
    ExpectSuccess(plugin_->Call("setString", KeyValue(key, Value(key))));
  }
  auto filtered = [&](const char* method, Value prefix, Value allow_list) {
    return plugin_->Call(method, Value(ValueMap{{Value("prefix"), std::move(prefix)},
                                                {Value("allowList"), std::move(allow_list)}}));
  };
  // Each record's value is its own key, so a list of keys describes the whole expected reply.
  auto entries = [](std::initializer_list<const char*> keys) {
    ValueMap map;
    for (const char* key : keys) map.Append(Value(key), Value(key));
    return Value(map);
  };

  ExpectSuccess(filtered("getAllWithParameters", Value("flutter."), Value()),
                entries({"flutter.a", "flutter.b", "flutter.c"}));
  // The list is sent unsorted, which works only because FromArguments sorts it. "other.a" is
  // stored but lacks the prefix, and "flutter.x" has the prefix but is not stored, so neither
  // comes back.
  ExpectSuccess(filtered("getAllWithParameters", Value("flutter."),
                         Value(ValueList{Value("flutter.c"), Value("flutter.a"), Value("other.a"), Value("flutter.x")})),
                entries({"flutter.a", "flutter.c"}));
  // An empty list is a list that allows nothing, unlike the null one above, which allows every key
  // with the prefix.
  ExpectSuccess(filtered("getAllWithParameters", Value("flutter."), Value(ValueList{})), entries({}));
  // Every key begins with the empty prefix, the empty string's usual meaning, so all six records
  // match.
  ExpectSuccess(filtered("getAllWithParameters", Value(""), Value()),
                entries({"flutter", "flutter.a", "flutter.b", "flutter.c", "flutterz", "other.a"}));
  // Without "allowList" at all, as without one.
  ExpectSuccess(plugin_->Call("getAllWithParameters", Value(ValueMap{{Value("prefix"), Value("other")}})),
                entries({"other.a"}));

  // Only "flutter.b" meets both conditions; "other.a" is on the list but lacks the prefix, so it
  // stays.
  ExpectSuccess(filtered("clearWithParameters", Value("flutter."), Value(ValueList{Value("flutter.b"), Value("other.a")})));
  EXPECT_EQ(Value(plugin_->GetAll()), entries({"flutter", "flutter.a", "flutter.c", "flutterz", "other.a"}));
  ExpectSuccess(filtered("clearWithParameters", Value("flutter."), Value()));
  EXPECT_EQ(Value(plugin_->GetAll()), entries({"flutter", "flutterz", "other.a"}));
}

TEST_F(PreferencesTest, FilteredGetAllSkipsUndecodableRecordsOutsideTheFilter) {
  StartPlugin();
  plugin_.reset();
  {
    auto store = PreferencesStore::Open(home_.StorePath());
    ASSERT_TRUE(store.ok());
    ASSERT_TRUE((*store)->Put("legacy.bad", std::vector<uint8_t>{0xEE}).ok());
    ASSERT_TRUE((*store)->Put("flutter.ok", EncodeValue(Value(int32_t{1}))).ok());
  }
  StartPlugin();
  // The scan starts at "flutter." and ends at the first key without that prefix, so "legacy.bad"
  // is never decoded.
  ExpectSuccess(plugin_->Call("getAllWithParameters",
                              Value(ValueMap{{Value("prefix"), Value("flutter.")}, {Value("allowList"), Value()}})),
                Value(ValueMap{{Value("flutter.ok"), Value(int32_t{1})}}));
  // Asking for the bad record's own prefix proves that it is in the store and that the success
  // above came from the filter.
  const Reply reply = plugin_->Call(
      "getAllWithParameters", Value(ValueMap{{Value("prefix"), Value("legacy.")}, {Value("allowList"), Value()}}));
  ASSERT_TRUE(reply.is_error());
  EXPECT_EQ(reply.message, "failed to get value from db: failed to decode data to message: invalid message value type");
}

TEST_F(PreferencesTest, ConcurrentSetsAllLand) {
  StartPlugin();
  std::vector<std::future<Reply>> replies;
  ValueMap expected;
  for (int32_t i = 0; i < 200; ++i) {
    char key[32];
    // Three digits make the loop's order the byte order: "k002" sorts before "k010", whereas
    // unpadded "k10" would sort before "k2". So expected can be filled as the loop runs.
    std::snprintf(key, sizeof key, "flutter.k%03d", i);
    expected.Append(Value(key), Value(i));
    replies.push_back(plugin_->harness().CallAsync(test_kit::kChannel, "setInt", KeyValue(key, Value(i))));
    // Four reads, after i = 49, 99, 149 and 199, run among the writes. Which records each one sees
    // depends on timing, so only its success is checked.
    if (i % 50 == 49) replies.push_back(plugin_->harness().CallAsync(test_kit::kChannel, "getAll"));
  }
  // Waiting for all 204 replies also ensures that each set has finished before the final getAll.
  for (auto& reply : replies) EXPECT_TRUE(reply.get().is_success());
  EXPECT_EQ(plugin_->GetAll(), expected);
}

TEST_F(PreferencesTest, ASuitesStoreIsMadeOnceAndKeptApart) {
  StartPlugin();
  // The suite gets a "k0" as well, with another value, so a mix-up of the two stores would show in
  // the last getAll.
  ExpectSuccess(plugin_->Call("setString", KeyValue("k0", Value("default"))));
  std::vector<std::future<Result<PreferencesStore*>>> stores;
  for (int i = 0; i < 16; ++i) {
    // SuiteStore makes the store object under its mutex without opening it. The first Put to take
    // the store's exclusive lock opens it, and the others then use the same handle.
    stores.push_back(std::async(std::launch::async, [this, i]() -> Result<PreferencesStore*> {
      auto store = plugin_->plugin().SuiteStore("group.q7.shared");
      if (!store) return store.error();
      const Bytes value = EncodeValue(Value(i));
      if (Status put = (*store)->Put("k" + std::to_string(i), value); !put) return put.error();
      return store;
    }));
  }
  PreferencesStore* first = nullptr;
  for (auto& store : stores) {
    Result<PreferencesStore*> got = store.get();
    ASSERT_TRUE(got.ok()) << got.error().message();
    if (first == nullptr) first = *got;
    EXPECT_EQ(*got, first);
  }
  int records = 0;
  // The comma expression counts the record, then returns true so that the scan goes on.
  ASSERT_TRUE(first->Scan("", [&](std::string_view, ByteView) { return ++records, true; }).ok());
  EXPECT_EQ(records, 16);
  EXPECT_EQ(plugin_->GetAll(), (ValueMap{{Value("k0"), Value("default")}}));
  auto other = plugin_->plugin().SuiteStore("group.q7.other");
  ASSERT_TRUE(other.ok());
  EXPECT_NE(*other, first);
  // This first call opens the second suite's store, which must be empty: a visited record would
  // fail the test by itself.
  EXPECT_TRUE((*other)->Scan("", [](std::string_view, ByteView) { return ADD_FAILURE(), false; }).ok());
  // The suite's name becomes part of a directory name next to the default store, not a directory
  // within it.
  EXPECT_TRUE(std::filesystem::is_directory(home_.path() +
                                            "/Library/Application Support/q7/rumo1/"
                                            "shared_preferences.suite.group.q7.shared.leveldb"));
  EXPECT_FALSE(plugin_->plugin().SuiteStore("").ok());
}

class StartUpTest : public ::testing::Test {
 protected:
  // Returns "started" on success, so that an unexpected start shows as a plain text mismatch.
  static std::string StartUpError(RunningPlugin& plugin) {
    const Status started = plugin.Start();
    return started.ok() ? "started" : started.error().message();
  }
  TempHome home_;
};

// InitPlugin checks the vendor, then the application, then HOME, and returns at the first failure.
// An empty HOME counts as an unset one.
TEST_F(StartUpTest, IdentityAndHomeAreChecked) {
  RunningPlugin no_vendor("", "rumo1");
  EXPECT_EQ(StartUpError(no_vendor), "SharedPreferencesPlugin.VendorName must be set");
  RunningPlugin no_application("q7", "");
  EXPECT_EQ(StartUpError(no_application), "SharedPreferencesPlugin.ApplicationName must be set");

  ::unsetenv("HOME");
  RunningPlugin no_home;
  EXPECT_EQ(StartUpError(no_home), "failed to resolve user config dir: $HOME is not defined");
  ::setenv("HOME", "", 1);
  RunningPlugin empty_home;
  EXPECT_EQ(StartUpError(empty_home), "failed to resolve user config dir: $HOME is not defined");
}

TEST_F(StartUpTest, CreatesTheStoreUnderHome) {
  // The umask decides which bits of the requested 0755 survive: 022 removes none of them, while
  // 077 would leave 0700. It belongs to the whole process, so it is put back; the check in between
  // is an EXPECT, which does not return early.
  const mode_t old_mask = ::umask(022);
  RunningPlugin plugin;
  EXPECT_EQ(StartUpError(plugin), "started");
  ::umask(old_mask);
  for (const std::string& dir : {home_.path() + "/Library", home_.path() + "/Library/Application Support",
                                 home_.path() + "/Library/Application Support/q7",
                                 home_.path() + "/Library/Application Support/q7/rumo1", home_.StorePath()}) {
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0) << dir;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << dir;
    // The mask 07777 drops the file-type bits but keeps setuid, setgid and sticky, so none of
    // those may be set either.
    EXPECT_EQ(info.st_mode & 07777, 0755u) << dir;
  }
  for (const char* file : {"LOCK", "LOG", "CURRENT"}) {
    struct stat info {};
    EXPECT_EQ(::stat((home_.StorePath() + "/" + file).c_str(), &info), 0) << file;
  }
}

// Neither error text ends in a cause that MayPass accepts (disk full, over quota, I/O error), so
// the start fails instead of deferring the open.
TEST_F(StartUpTest, AStorePathThatIsNotADirectoryFails) {
  const std::string parent = home_.path() + "/Library/Application Support/q7/rumo1";
  ASSERT_TRUE(std::filesystem::create_directories(parent));
  std::ofstream(home_.StorePath()) << "not a store";
  RunningPlugin plugin;
  // The parents exist, so the failure comes from LevelDB, which cannot create its LOCK file
  // beneath a plain file.
  EXPECT_EQ(StartUpError(plugin), "failed to open leveldb for shared_preferences: IO error: " +
                                      home_.StorePath() + "/LOCK: Not a directory");

  // A file where a parent directory should be.
  std::filesystem::remove_all(home_.path() + "/Library");
  std::ofstream(home_.path() + "/Library") << "in the way";
  RunningPlugin blocked;
  // Here MakeDirectories fails before LevelDB is reached, so the text names the mkdir and has no
  // "IO error".
  EXPECT_EQ(StartUpError(blocked), "failed to open leveldb for shared_preferences: mkdir " + home_.path() +
                                       "/Library: Not a directory");
}

TEST_F(StartUpTest, AStoreThatLostItsCurrentFileIsNotRecreated) {
  const std::string store_path = home_.StorePath();
  ASSERT_TRUE(std::filesystem::create_directories(store_path));
  auto tables = [&] {
    size_t count = 0;
    // Adds the comparison's result, 1 for a table file and 0 for any other.
    for (const auto& entry : std::filesystem::directory_iterator(store_path)) count += entry.path().extension() == ".ldb";
    return count;
  };
  {
    auto store = PreferencesStore::Open(store_path);
    ASSERT_TRUE(store.ok()) << store.error().message();
    // 3000 records of just over 2000 bytes come to about 6 MB, past the 4 MiB write buffer
    // (4194304 bytes), which fills after roughly 2100 of them.
    const Bytes value = EncodeValue(Value(std::string(2000, 'v')));
    // More than the write buffer: tables are written.
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE((*store)->Put("flutter.k" + std::to_string(i), value).ok());
  }
  const size_t written = tables();
  // With no table on disk, the comparison at the end would hold trivially.
  ASSERT_GT(written, 0u);
  std::filesystem::remove(store_path + "/CURRENT");

  RunningPlugin plugin;
  // HoldsStoreFiles finds the tables and turns create_if_missing off, so LevelDB refuses to open
  // instead of starting a new store and deleting them as obsolete.
  EXPECT_EQ(StartUpError(plugin), "failed to open leveldb for shared_preferences: Invalid argument: " + store_path +
                                      ": does not exist (create_if_missing is false)");
  EXPECT_FALSE(std::filesystem::exists(store_path + "/CURRENT"));
  EXPECT_EQ(tables(), written);
}

// The first plugin has to stay alive during the second start, as its open store holds the lock.
// LevelDB keeps its own table of locks held by the process, because fcntl locks do not conflict
// within one process.
TEST_F(StartUpTest, ASecondOpenerInTheSameProcessFails) {
  RunningPlugin first;
  ASSERT_EQ(StartUpError(first), "started");
  RunningPlugin second;
  EXPECT_EQ(StartUpError(second), "failed to open leveldb for shared_preferences: IO error: lock " +
                                      home_.StorePath() + "/LOCK: already held by process");
}

}  // namespace
}  // namespace rumo::preferences
