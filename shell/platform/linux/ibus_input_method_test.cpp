/*
 * Drives one input method client from connection to loss against a real dbus-daemon, with a fake
 * IBus service in the test's own process. Both sides share one thread and GLib's default main
 * context, so the test queues work and then lets RunUntil turn that context until the result
 * shows. What the client sends ends up as strings in the fake's `calls`; what the fake signals
 * comes back through the client's callbacks as strings in `seen`. The stages build on each other:
 * the key answer is withdrawn midway and the bus is killed last, so their order matters.
 */
#include "shell/platform/linux/ibus_input_method.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "shell/framework/test_keys.h"
#include "shell/testing/output_capture.h"
#include "shell/testing/scoped_environment.h"

namespace rumo {
namespace {

// CreateInputContext hands out this path, the context's methods are registered on it, and Emit
// sends from it; all three must agree for the client to be heard and to hear.
constexpr const char* kContextPath = "/org/freedesktop/IBus/InputContext_1";

// The constructor picks the interfaces by position, 0 for the bus object and 1 for the context, so
// their order here counts. GDBus checks a call's argument types against this description before
// OnCall sees it. Signals need no entry, as emitting does not consult it.
constexpr const char* kInterfaces = R"(<node>
  <interface name="org.freedesktop.IBus">
    <method name="CreateInputContext"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.IBus.InputContext">
    <method name="ProcessKeyEvent">
      <arg type="u" direction="in"/><arg type="u" direction="in"/><arg type="u" direction="in"/>
      <arg type="b" direction="out"/>
    </method>
    <method name="SetCapabilities"><arg type="u" direction="in"/></method>
    <method name="FocusIn"/>
    <method name="FocusOut"/>
    <method name="Reset"/>
    <method name="SetCursorLocation">
      <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="i" direction="in"/>
    </method>
    <method name="SetSurroundingText">
      <arg type="v" direction="in"/><arg type="u" direction="in"/><arg type="u" direction="in"/>
    </method>
  </interface>
</node>)";

// Runs GLib's default main context (where the client's replies and signals
// land) until `done`; false when that takes unreasonably long.
bool RunUntil(const std::function<bool()>& done) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    // FALSE keeps the iteration from blocking when nothing is pending; a blocking one could sleep
    // past the deadline check above.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// A private message bus (a real dbus-daemon) with a stand-in daemon on it
// that owns org.freedesktop.IBus and records every call made to it.
class FakeIbus {
 public:
  FakeIbus() {
    GError* error = nullptr;
    // With --nofork the child is the bus itself, so killing it ends the bus. --print-address=1
    // writes the address to stdout, which is the pipe read below.
    bus_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon", "--session", "--nofork",
                            "--nopidfile", "--print-address=1", nullptr);
    if (!bus_) {
      ADD_FAILURE() << "dbus-daemon: " << error->message;
      g_error_free(error);
      // The members not yet set stay null or empty: the destructor checks for that, and the test
      // stops on the empty address.
      return;
    }
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(bus_));
    // Blocks until the bus has printed its address, so no one tries to connect before there is
    // one.
    char* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
    address_ = line ? line : "";
    g_free(line);
    g_object_unref(out);
    // A connection opened by address leaves exit-on-close off, unlike one from g_bus_get, so
    // killing the bus later does not end the test process.
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection_) {
      ADD_FAILURE() << "fake daemon's connection: " << error->message;
      g_error_free(error);
      return;
    }
    // The name must be owned before the client looks for it. Flag 4 means do not queue: the
    // request fails at once if the name is already taken.
    GVariant* owned = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.IBus", 4u), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned) g_variant_unref(owned);
    info_ = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeIbus::OnCall, nullptr, nullptr, {}};
    // Calls are dispatched on the main context current at registration, the one RunUntil turns, so
    // OnCall runs on the test's thread and `calls` needs no lock.
    g_dbus_connection_register_object(connection_, "/org/freedesktop/IBus", info_->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    g_dbus_connection_register_object(connection_, kContextPath, info_->interfaces[1], &vtable, this, nullptr,
                                      nullptr);
  }

  ~FakeIbus() {
    for (GDBusMethodInvocation* held : unanswered_) g_object_unref(held);
    if (connection_) g_object_unref(connection_);
    if (info_) g_dbus_node_info_unref(info_);
    Kill();
    if (bus_) g_object_unref(bus_);
  }

  // The bus (and with it the daemon) goes away.
  void Kill() {
    // Waiting after the forced exit makes sure the process is gone on return. The flag lets the
    // test kill the bus and the destructor call this again.
    if (bus_ && !killed_) {
      g_subprocess_force_exit(bus_);
      g_subprocess_wait(bus_, nullptr, nullptr);
      killed_ = true;
    }
  }

  // Broadcasts a signal from the context's path; `args` is a tuple, or null for a signal without
  // arguments. The flush puts it on the socket before returning, so successive calls arrive in
  // order.
  void Emit(const char* signal, GVariant* args) {
    g_dbus_connection_emit_signal(connection_, nullptr, kContextPath, "org.freedesktop.IBus.InputContext", signal,
                                  args, nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

  // Builds the serialized IBusText: type name, empty attachments, the string, and an empty
  // attribute list in a variant of its own. The result is already a variant, which is why callers
  // pass it with "@v" and not "v".
  static GVariant* Text(const char* text) {
    GVariant* attrs = g_variant_new("(s@a{sv}@av)", "IBusAttrList", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0),
                                    g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
    return g_variant_new_variant(
        g_variant_new("(s@a{sv}sv)", "IBusText", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), text, attrs));
  }

  const std::string& address() const { return address_; }
  // Method name followed directly by its printed argument tuple, in order of arrival. One argument
  // keeps the tuple's trailing comma, as in "SetCapabilities(41,)"; none gives "FocusIn()".
  std::vector<std::string> calls;
  // The answer to ProcessKeyEvent; none: it never answers.
  std::optional<bool> key_answer = true;

 private:
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* args, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeIbus*>(data);
    gchar* printed = g_variant_print(args, FALSE);
    self->calls.push_back(std::string(method) + printed);
    g_free(printed);
    std::string name = method;
    if (name == "CreateInputContext") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kContextPath));
    } else if (name == "ProcessKeyEvent") {
      if (self->key_answer) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", *self->key_answer));
      } else {
        // No reply is sent, so the caller is left to its own time limit.
        self->unanswered_.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
      }
    } else {
      // A null value sends an empty reply, which fits the remaining methods, as none has an out
      // argument.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  GSubprocess* bus_ = nullptr;
  bool killed_ = false;
  std::string address_;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  std::vector<GDBusMethodInvocation*> unanswered_;
};

bool Has(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST(IbusInputMethod, SpeaksTheProtocolAndSurvivesADaemonThatFailsOrGoes) {
  FakeIbus daemon;
  ASSERT_FALSE(daemon.address().empty());
  test_kit::ScopedEnvironment env;
  env.Set("IBUS_ADDRESS", daemon.address());
  // Without these two GDBus has no session bus address from the environment or the runtime
  // directory, which keeps the desktop's real bus out of the test.
  env.Unset("DBUS_SESSION_BUS_ADDRESS");
  env.Unset("XDG_RUNTIME_DIR");

  std::vector<std::string> seen;
  InputMethodEvents events;
  events.preedit = [&seen](std::string_view text, int cursor) {
    seen.push_back("preedit " + std::string(text) + " " + std::to_string(cursor));
  };
  events.commit = [&seen](std::string_view text) { seen.push_back("commit " + std::string(text)); };
  events.delete_surrounding = [&seen](int offset, int count) {
    seen.push_back("delete " + std::to_string(offset) + " " + std::to_string(count));
  };
  events.surrounding_wanted = [&seen] { seen.push_back("surrounding wanted"); };
  events.lost = [&seen] { seen.push_back("lost"); };

  test_kit::OutputCapture log(test_kit::OutputCapture::Stream::kStderr);
  // Declared after the fake, the environment, `seen` and the log capture, so it is destroyed
  // before them and its callbacks never outlive what they refer to.
  IbusInputMethod im(events);
  im.Start();
  ASSERT_TRUE(RunUntil([&] { return im.Connected(); }));
  // Pre-edit, focus and surrounding text.
  ASSERT_TRUE(RunUntil([&] { return Has(daemon.calls, "SetCapabilities(41,)"); }));

  im.FocusIn();
  im.SetCursorLocation(Rect{52, 60, 2, 18});
  im.SetCursorLocation(Rect{1e12, -1e12, 5, 5});  // a field scaled far off any screen
  // The positions count characters, not bytes: the text is 2 characters but 4 bytes of UTF-8, so 2
  // is its end and 1 lies before the second character.
  im.SetSurroundingText("a한", 2, 1);
  // Six calls are due by now: CreateInputContext, SetCapabilities, FocusIn, two SetCursorLocation
  // and SetSurroundingText. The far-off rectangle must arrive clamped to the signed 16-bit range.
  ASSERT_TRUE(RunUntil([&] { return daemon.calls.size() >= 6; })) << daemon.calls.size();
  EXPECT_TRUE(Has(daemon.calls, "SetCursorLocation(32767, -32768, 5, 5)"));
  EXPECT_TRUE(Has(daemon.calls, "FocusIn()"));
  EXPECT_TRUE(Has(daemon.calls, "SetCursorLocation(52, 60, 2, 18)"));
  EXPECT_TRUE(Has(daemon.calls,
                  "SetSurroundingText(<('IBusText', @a{sv} {}, 'a한', <('IBusAttrList', @a{sv} {}, @av [])>)>, 2, 1)"))
      << ::testing::PrintToString(daemon.calls);

  // A key taken; a release carries bit 30 and the key code less 8, the
  // modifiers X's state bits (Shift 1, Control 4, Super 64).
  std::optional<bool> taken;
  im.ProcessKey(MakeKey(test_keys::kG, KeyAction::kRelease, kModShift | kModControl | kModSuper),
                [&taken](bool t) { taken = t; });
  ASSERT_TRUE(RunUntil([&] { return taken.has_value(); }));
  EXPECT_TRUE(*taken);
  // The state is 2^30 for the release plus 1 + 4 + 64 for the modifiers: 1073741824 + 69 =
  // 1073741893.
  EXPECT_EQ(daemon.calls.back(), "ProcessKeyEvent(0, 34, 1073741893)");

  // A daemon that never answers: the key goes on as not taken.
  daemon.key_answer.reset();
  taken.reset();
  im.ProcessKey(MakeKey(test_keys::kG, KeyAction::kPress), [&taken](bool t) { taken = t; });
  ASSERT_TRUE(RunUntil([&] { return taken.has_value(); }));
  EXPECT_FALSE(*taken);

  // Signals.
  daemon.Emit("UpdatePreeditText", g_variant_new("(@vub)", FakeIbus::Text("하"), 1u, TRUE));
  // The last argument is visibility. Hidden text is reported as an empty pre-edit with its cursor,
  // "preedit  1", yet must be remembered, since ShowPreeditText then brings back "preedit 한 1".
  daemon.Emit("UpdatePreeditText", g_variant_new("(@vub)", FakeIbus::Text("한"), 1u, FALSE));
  daemon.Emit("ShowPreeditText", nullptr);
  daemon.Emit("CommitText", g_variant_new("(@v)", FakeIbus::Text("하")));
  daemon.Emit("HidePreeditText", nullptr);
  daemon.Emit("ForwardKeyEvent", g_variant_new("(uuu)", 0x61u, 30u, 0u));
  // Bit 30 marks a release, which must add nothing; only the press before it gives "commit a".
  // Nine signals therefore make eight entries.
  daemon.Emit("ForwardKeyEvent", g_variant_new("(uuu)", 0x61u, 30u, 1u << 30));
  daemon.Emit("DeleteSurroundingText", g_variant_new("(iu)", -1, 1u));
  daemon.Emit("RequireSurroundingText", nullptr);
  const std::vector<std::string> expected = {
      "preedit 하 1", "preedit  1", "preedit 한 1", "commit 하", "preedit  0", "commit a", "delete -1 1",
      "surrounding wanted"};
  // The wait ends at the eighth entry. The release comes before the last two signals, so a stray
  // entry from it would still break the comparison.
  ASSERT_TRUE(RunUntil([&] { return seen.size() >= expected.size(); })) << ::testing::PrintToString(seen);
  EXPECT_EQ(seen, expected);

  // The daemon's bus goes away: the pre-edit ends, keys are not taken.
  daemon.Kill();
  ASSERT_TRUE(RunUntil([&] { return !im.Connected(); }));
  EXPECT_EQ(seen.back(), "lost");
  taken.reset();
  im.ProcessKey(MakeKey(test_keys::kG, KeyAction::kPress), [&taken](bool t) { taken = t; });
  // Checked without turning the main context: with no daemon, the callback has to run inside
  // ProcessKey itself.
  EXPECT_EQ(taken, false);

  // Taken only at the end, since the three messages come from different stages: connecting, the
  // unanswered key and the loss of the bus.
  std::string lines = log.Take();
  EXPECT_NE(lines.find("input method connected (org.freedesktop.IBus)"), std::string::npos) << lines;
  EXPECT_NE(lines.find("did not answer a key in time"), std::string::npos) << lines;
  EXPECT_NE(lines.find("the input method went away"), std::string::npos) << lines;
}

}  // namespace
}  // namespace rumo
