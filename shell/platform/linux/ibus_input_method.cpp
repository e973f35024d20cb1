/*
 * Talks to an input method daemon through D-Bus calls that are asynchronous except in
 * DaemonPresent. Connection::TryConnect picks a route, the daemon's own bus address first and the
 * session bus portal second; CreateContext then asks for an input context, and OnContext
 * subscribes to its signals and replays focus and cursor. Keys go out through ProcessKey and are
 * answered in OnKeyAnswer; the daemon's text comes in through HandleSignal and leaves by the
 * InputMethodEvents callbacks. Replies and signals are delivered by GLib's main context, so none
 * arrive unless that context is run.
 */
#include "shell/platform/linux/ibus_input_method.h"

#include <X11/XKBlib.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

// X's event names, not ours.
#undef FocusIn
#undef FocusOut

// GLFW's native access, declared here: its header wants XRandR's too.
extern "C" Display* glfwGetX11Display(void);

#include "shell/base/logger.h"
#include "shell/platform/linux/ibus_address.h"
#include "shell/platform/linux/session_bus.h"

namespace rumo {

namespace {

// On the daemon's own bus this string is both the service name and the interface that makes
// contexts; the portal has two different names but the same object path.
constexpr const char* kIbusService = "org.freedesktop.IBus";
constexpr const char* kIbusPath = "/org/freedesktop/IBus";
constexpr const char* kPortalService = "org.freedesktop.portal.IBus";
constexpr const char* kPortalInterface = "org.freedesktop.IBus.Portal";
constexpr const char* kContextInterface = "org.freedesktop.IBus.InputContext";

// Capabilities: pre-edit text, focus, surrounding text.
constexpr guint32 kCapabilities = 1u | 8u | 32u;
// Marks a key release, both in the state sent with a key and in that of a key handed back.
constexpr guint32 kReleaseMask = 1u << 30;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// X's modifier state for the shell's modifier bits.
guint32 XState(uint32_t modifiers) {
  // The bits add up: Shift with Control gives 1 | 4 = 5. Modifier bits not listed here are left
  // out.
  guint32 state = 0;
  if (modifiers & kModShift) state |= ShiftMask;
  if (modifiers & kModCapsLock) state |= LockMask;
  if (modifiers & kModControl) state |= ControlMask;
  if (modifiers & kModAlt) state |= Mod1Mask;
  if (modifiers & kModNumLock) state |= Mod2Mask;
  if (modifiers & kModSuper) state |= Mod4Mask;
  return state;
}

// The text of a serialized IBusText ("(sa{sv}sv)", maybe inside a variant).
std::string TextOf(GVariant* value) {
  VariantPtr held(g_variant_ref(value));
  while (g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT)) held.reset(g_variant_get_variant(held.get()));
  // A value of another shape counts as empty text. Child 2 is the string after the type name and
  // the attachments.
  if (!g_variant_is_of_type(held.get(), G_VARIANT_TYPE("(sa{sv}sv)"))) return "";
  VariantPtr text(g_variant_get_child_value(held.get(), 2));
  return g_variant_get_string(text.get(), nullptr);
}

// Returns a floating value, which the g_variant_new that takes it in will own. The text is copied
// because a string_view need not end in a null character, as the "s" format requires; the
// attribute list is sent empty.
GVariant* SerializedText(std::string_view text) {
  std::string owned(text);
  GVariant* attrs = g_variant_new("(s@a{sv}@av)", "IBusAttrList", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0),
                                  g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
  return g_variant_new_variant(g_variant_new("(s@a{sv}sv)", "IBusText",
                                             g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), owned.c_str(),
                                             attrs));
}

// The character a forwarded key types, as UTF-8; empty for none.
std::string CharacterOfKeyval(guint32 keyval) {
  // Latin-1 keysyms equal their code points, and keysyms from 0x01000000 carry one in the low 24
  // bits: 0x010020ac is U+20AC. Others, such as 0xff0d (Return), give nothing.
  gunichar c = 0;
  if ((keyval >= 0x20 && keyval <= 0x7e) || (keyval >= 0xa0 && keyval <= 0xff)) c = keyval;
  if ((keyval & 0xff000000u) == 0x01000000u) c = keyval & 0x00ffffffu;
  if (c == 0 || !g_unichar_validate(c)) return "";
  // g_unichar_to_utf8 writes at most 6 bytes and no terminator; the zeroed buffer supplies it.
  char buffer[8] = {};
  g_unichar_to_utf8(c, buffer);
  return buffer;
}

// The connection replies ask this before they look at their data pointer: after a cancel, the
// Connection it points at may be gone.
bool Cancelled(GError* error) { return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

}  // namespace

// Moves between three states: idle, connecting (a request is under way and connecting is true) and
// connected (context is not empty). TryConnect leaves idle, a failed reply returns to it,
// OnContextCreated fills context on success, and Lose empties it again. signal_subscription and
// closed_handler belong to bus and are cleared with it.
struct IbusInputMethod::Connection {
  Display* display;
  InputMethodEvents events;

  // Cancelled when this object goes and when a daemon is lost: the replies
  // then touch nothing of it.
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  GObjectPtr<GDBusConnection> session;
  guint portal_watch = 0;
  bool portal_present = false;
  GObjectPtr<GFileMonitor> address_monitor;

  // The daemon in use.
  GObjectPtr<GDBusConnection> bus;
  bool via_portal = false;
  std::string service;
  std::string context;  // the input context's object path; empty while none
  guint signal_subscription = 0;
  gulong closed_handler = 0;
  bool connecting = false;
  // Keeps the "not found" message to one per absence, since TryConnect runs at each change in the
  // address directory; OnContext clears it.
  bool said_absent = false;

  // Replayed to a new daemon.
  bool focused = false;
  std::optional<Rect> cursor_location;
  std::string preedit;
  int preedit_cursor = 0;

  ~Connection() {
    // Cancelled first, so that replies still on their way see it and leave this object alone. Drop
    // has to undo the subscription and the handler while bus is still held.
    g_cancellable_cancel(cancellable.get());
    Drop();
    if (portal_watch) g_bus_unwatch_name(portal_watch);
    if (address_monitor) g_signal_handlers_disconnect_by_data(address_monitor.get(), this);
  }

  void Start() {
    // A daemon writes its address file when it starts. A directory not
    // there yet is watched all the same (GIO looks for it now and then).
    std::string dir = IbusBusDirectory();
    GObjectPtr<GFile> file(g_file_new_for_path(dir.c_str()));
    address_monitor.reset(g_file_monitor_directory(file.get(), G_FILE_MONITOR_NONE, nullptr, nullptr));
    if (address_monitor) {
      g_signal_connect(address_monitor.get(), "changed",
                       G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer self) {
                         static_cast<Connection*>(self)->TryConnect();
                       }),
                       this);
    }
    if (SessionBusRuns()) g_bus_get(G_BUS_TYPE_SESSION, cancellable.get(), &Connection::OnSessionBus, this);
    TryConnect();
  }

  static void OnSessionBus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (Cancelled(error)) {
      g_error_free(error);
      return;
    }
    auto* self = static_cast<Connection*>(data);
    if (!bus) {
      g_error_free(error);
      return;  // no session bus: the address alone finds a daemon
    }
    self->session.reset(bus);
    // GLib reports the name's current state first, so a portal already running is found too.
    // Watching the name does not start it.
    self->portal_watch = g_bus_watch_name_on_connection(
        bus, kPortalService, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
          static_cast<Connection*>(self)->portal_present = true;
          static_cast<Connection*>(self)->TryConnect();
        },
        +[](GDBusConnection*, const gchar*, gpointer data) {
          auto* self = static_cast<Connection*>(data);
          // Cleared before Lose, whose TryConnect would otherwise go straight back to the portal.
          self->portal_present = false;
          if (self->via_portal && !self->context.empty()) self->Lose();
        },
        self, nullptr);
  }

  // Called from Start, at changes in the address directory, when the portal appears and after a
  // loss; the guard keeps these attempts from overlapping or replacing a working context. An
  // address wins over the portal, and a failed connection to it ends the attempt rather than
  // falling back.
  void TryConnect() {
    if (connecting || !context.empty()) return;
    if (std::optional<std::string> address = FindIbusAddress()) {
      connecting = true;
      g_dbus_connection_new_for_address(
          address->c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, cancellable.get(), &Connection::OnAddressConnected, this);
      return;
    }
    if (session && portal_present) {
      connecting = true;
      // Takes a reference of its own, so that Drop can release bus and leave session alive.
      CreateContext(GObjectPtr<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(session.get()))), true);
      return;
    }
    if (!said_absent) {
      said_absent = true;
      RUMO_LOG("no input method (IBus or Fcitx5) found; typing goes through the window system");
    }
  }

  static void OnAddressConnected(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
    if (Cancelled(error)) {
      g_error_free(error);
      return;
    }
    auto* self = static_cast<Connection*>(data);
    if (!bus) {
      // Idle again: the next change in the address directory, or the portal's appearance, tries
      // anew.
      self->connecting = false;
      RUMO_LOG(std::string("the input method's bus could not be reached: ") + error->message);
      g_error_free(error);
      return;
    }
    self->CreateContext(GObjectPtr<GDBusConnection>(bus), false);
  }

  void CreateContext(GObjectPtr<GDBusConnection> connection, bool portal) {
    // With exit-on-close, which GLib sets on its shared session connection, a closed bus would end
    // the process; here the "closed" handler deals with it.
    g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    via_portal = portal;
    service = portal ? kPortalService : kIbusService;
    GDBusConnection* raw = connection.get();
    bus = std::move(connection);
    g_dbus_connection_call(raw, service.c_str(), kIbusPath, portal ? kPortalInterface : kIbusService,
                           "CreateInputContext", g_variant_new("(s)", "rumo"), G_VARIANT_TYPE("(o)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable.get(), &Connection::OnContextCreated, this);
  }

  static void OnContextCreated(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (Cancelled(error)) {
      g_error_free(error);
      return;
    }
    auto* self = static_cast<Connection*>(data);
    self->connecting = false;
    if (!reply) {
      RUMO_LOG(std::string("the input method made no input context: ") + error->message);
      g_error_free(error);
      self->bus.reset();
      return;
    }
    const gchar* path = nullptr;
    // The & borrows the string from reply, so it is copied into context before reply is released.
    g_variant_get(reply, "(&o)", &path);
    self->context = path;
    g_variant_unref(reply);
    self->OnContext();
  }

  void OnContext() {
    signal_subscription = g_dbus_connection_signal_subscribe(bus.get(), nullptr, kContextInterface, nullptr,
                                                             context.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                             &Connection::OnSignal, this, nullptr);
    closed_handler = g_signal_connect(bus.get(), "closed",
                                      G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer self) {
                                        static_cast<Connection*>(self)->Lose();
                                      }),
                                      this);
    said_absent = false;
    RUMO_LOG("input method connected (" + service + ")");
    // Sent first, followed by the focus and cursor set earlier, since a new context knows none of
    // them.
    Call("SetCapabilities", g_variant_new("(u)", kCapabilities));
    if (focused) Call("FocusIn", nullptr);
    if (cursor_location) SendCursorLocation(*cursor_location);
  }

  // Forgets the daemon in use.
  void Drop() {
    // Both ids mean something on this connection only, so they are given up before bus is.
    if (signal_subscription) g_dbus_connection_signal_unsubscribe(bus.get(), signal_subscription);
    if (closed_handler) g_signal_handler_disconnect(bus.get(), closed_handler);
    signal_subscription = 0;
    closed_handler = 0;
    context.clear();
    bus.reset();
  }

  void Lose() {
    // A loss can be reported twice, by the closed bus and by the portal's name vanishing; once
    // context is empty, the second report does nothing.
    if (context.empty()) return;
    RUMO_LOG("the input method went away; typing goes through the window system until it is back");
    Drop();
    // Keys still waiting are answered "not taken" by their cancelled calls.
    g_cancellable_cancel(cancellable.get());
    // A cancelled GCancellable stays cancelled, so the next daemon's calls need a new one.
    cancellable.reset(g_cancellable_new());
    connecting = false;
    // The pre-edit text dies with the daemon, while focused and cursor_location are kept for the
    // next one.
    preedit.clear();
    if (events.lost) events.lost();
    // The session bus and its watch belonged to the old cancellable's calls
    // only until they finished; they stay.
    TryConnect();
  }

  void Call(const char* method, GVariant* args) {
    // g_variant_new returns a floating value, which the call below would have consumed; sinking
    // and releasing it frees it instead.
    if (context.empty()) {
      if (args) g_variant_unref(g_variant_ref_sink(args));
      return;
    }
    g_dbus_connection_call(bus.get(), service.c_str(), context.c_str(), kContextInterface, method, args, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable.get(), nullptr, nullptr);
  }

  void SendCursorLocation(const Rect& r) {
    // A transform may scale far past any screen; X coordinates are 16-bit.
    auto coordinate = [](double v) { return static_cast<gint32>(std::clamp(v, -32768.0, 32767.0)); };
    // An x of 40000.0 is sent as 32767, and 12.7 as 12.
    Call("SetCursorLocation",
         g_variant_new("(iiii)", coordinate(r.x), coordinate(r.y), coordinate(r.width), coordinate(r.height)));
  }

  static void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                       GVariant* args, gpointer data) {
    static_cast<Connection*>(data)->HandleSignal(name, args);
  }

  void HandleSignal(std::string_view name, GVariant* args) {
    // The child count is checked first, as asking a GVariant for a child it lacks is a programming
    // error; a signal with too few arguments is ignored.
    if (name == "CommitText" && g_variant_n_children(args) >= 1) {
      VariantPtr text(g_variant_get_child_value(args, 0));
      preedit.clear();
      if (events.commit) events.commit(TextOf(text.get()));
    } else if ((name == "UpdatePreeditText" || name == "UpdatePreeditTextWithMode") && g_variant_n_children(args) >= 3) {
      VariantPtr text(g_variant_get_child_value(args, 0));
      VariantPtr cursor(g_variant_get_child_value(args, 1));
      VariantPtr visible(g_variant_get_child_value(args, 2));
      bool shown = g_variant_get_boolean(visible.get());
      // Stored even when it is not to be shown, so that a later ShowPreeditText has something to
      // show. HidePreeditText keeps it as well; a commit clears it.
      preedit = TextOf(text.get());
      preedit_cursor = static_cast<int>(g_variant_get_uint32(cursor.get()));
      if (events.preedit) events.preedit(shown ? preedit : std::string(), preedit_cursor);
    } else if (name == "ShowPreeditText") {
      if (events.preedit) events.preedit(preedit, preedit_cursor);
    } else if (name == "HidePreeditText") {
      if (events.preedit) events.preedit("", 0);
    } else if (name == "ForwardKeyEvent" && g_variant_is_of_type(args, G_VARIANT_TYPE("(uuu)"))) {
      guint32 keyval = 0, keycode = 0, state = 0;
      g_variant_get(args, "(uuu)", &keyval, &keycode, &state);
      // A key the input method hands back types its character.
      std::string typed = CharacterOfKeyval(keyval);
      // Releases are ignored, or a key handed back as press and release would type twice.
      if (!(state & kReleaseMask) && !typed.empty() && events.commit) events.commit(typed);
    } else if (name == "DeleteSurroundingText" && g_variant_is_of_type(args, G_VARIANT_TYPE("(iu)"))) {
      gint32 offset = 0;
      guint32 count = 0;
      g_variant_get(args, "(iu)", &offset, &count);
      if (events.delete_surrounding) events.delete_surrounding(offset, static_cast<int>(count));
    } else if (name == "RequireSurroundingText") {
      if (events.surrounding_wanted) events.surrounding_wanted();
    }
  }

  struct KeyCall {
    Connection* self;
    std::function<void(bool)> done;
  };

  // done runs once: immediately with false when there is no context, else from OnKeyAnswer. X
  // keycodes lie 8 above the kernel's, and the latter are sent: scan code 38 goes out as 30, and 8
  // or less as 0.
  void ProcessKey(const KeyEvent& key, std::function<void(bool)> done) {
    if (context.empty()) {
      done(false);
      return;
    }
    guint32 state = XState(key.modifiers);
    KeySym keysym = NoSymbol;
    unsigned int consumed = 0;
    // Without an X display the key is still sent, with NoSymbol as its keysym.
    if (display) XkbLookupKeySym(display, static_cast<KeyCode>(key.scan_code), state, &consumed, &keysym);
    // Added after the lookup, so that the keysym depends on the X modifiers alone.
    if (key.action == KeyAction::kRelease) state |= kReleaseMask;
    auto call = std::make_unique<KeyCall>(KeyCall{this, std::move(done)});
    // The reply owns the call from here.
    g_dbus_connection_call(bus.get(), service.c_str(), context.c_str(), kContextInterface, "ProcessKeyEvent",
                           g_variant_new("(uuu)", static_cast<guint32>(keysym),
                                         static_cast<guint32>(key.scan_code > 8 ? key.scan_code - 8 : 0), state),
                           G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kKeyAnswerMillis, cancellable.get(),
                           &Connection::OnKeyAnswer, call.release());
  }

  static void OnKeyAnswer(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<KeyCall> call(static_cast<KeyCall*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // A gboolean, not a bool: g_variant_get writes an int-sized value for "b".
    gboolean taken = FALSE;
    if (reply) {
      g_variant_get(reply, "(b)", &taken);
      g_variant_unref(reply);
    } else {
      // Whatever went wrong, the key is not lost: it types as if not taken.
      if (!Cancelled(error)) {
        RUMO_LOG(g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)
                      ? "the input method did not answer a key in time; the key types as if not taken"
                      : std::string("the input method failed a key: ") + error->message);
      }
      g_error_free(error);
    }
    // Runs after a cancel too, even the destructor's, so nothing of Connection is read here and
    // done must not count on it being alive.
    call->done(taken);
  }
};

// Nothing connects before Start. The display is GLFW's, borrowed and not closed here.
IbusInputMethod::IbusInputMethod(InputMethodEvents events) : state_(std::make_unique<Connection>()) {
  state_->display = glfwGetX11Display();
  state_->events = std::move(events);
}

// Defined here because Connection must be a complete type where unique_ptr deletes it.
IbusInputMethod::~IbusInputMethod() = default;

void IbusInputMethod::Start() { state_->Start(); }

bool IbusInputMethod::Connected() const { return !state_->context.empty(); }

void IbusInputMethod::ProcessKey(const KeyEvent& key, std::function<void(bool)> done) {
  state_->ProcessKey(key, std::move(done));
}

// Remembered even with no context, when Call sends nothing; OnContext replays it.
void IbusInputMethod::FocusIn() {
  state_->focused = true;
  state_->Call("FocusIn", nullptr);
}

void IbusInputMethod::FocusOut() {
  state_->focused = false;
  state_->Call("FocusOut", nullptr);
}

void IbusInputMethod::Reset() { state_->Call("Reset", nullptr); }

void IbusInputMethod::SetCursorLocation(const Rect& rect) {
  state_->cursor_location = rect;
  state_->SendCursorLocation(rect);
}

// Not stored, unlike focus and cursor: with no context the text is dropped, and OnContext does not
// replay it.
void IbusInputMethod::SetSurroundingText(std::string_view text, uint32_t cursor, uint32_t anchor) {
  state_->Call("SetSurroundingText", g_variant_new("(@vuu)", SerializedText(text), cursor, anchor));
}

// Blocks the caller while it probes the same two routes as TryConnect, without using a Connection.
// An address found counts as a daemon without being connected to. NameHasOwner only asks whether
// the portal's name is owned and does not start it.
bool IbusInputMethod::DaemonPresent() {
  if (FindIbusAddress()) return true;
  if (!SessionBusRuns()) return false;
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!session) {
    g_error_free(error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(session.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", kPortalService), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, kKeyAnswerMillis, nullptr, &error);
  if (!reply) {
    g_error_free(error);
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

}  // namespace rumo
