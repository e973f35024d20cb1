// A stand-in for the desktop portal's settings interface, for the tests of
// the desktop's settings: owns "org.freedesktop.portal.Desktop" on the
// session bus of DBUS_SESSION_BUS_ADDRESS and answers ReadOne and Read for
// "org.freedesktop.appearance" "color-scheme" with the value given as the
// first argument. Prints "ready" once it owns the name; each number read
// from standard input becomes the new value, announced with SettingChanged.
// A line that starts with "(" is sent as it is, in GVariant's text form, as
// the parameters of a SettingChanged of that shape, whatever it is (as any
// client on the bus could send).
#include <gio/gio.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)";

guint32 g_color_scheme = 0;
GDBusConnection* g_bus = nullptr;
std::string g_input;

void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer) {
  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  g_variant_get(parameters, "(&s&s)", &name_space, &key);
  if (std::strcmp(name_space, "org.freedesktop.appearance") != 0 || std::strcmp(key, "color-scheme") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  GVariant* value = g_variant_new_uint32(g_color_scheme);
  // Read, the older method, wraps the value in one more variant.
  if (std::strcmp(method, "Read") == 0) value = g_variant_new_variant(value);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

gboolean OnInput(gint fd, GIOCondition, gpointer loop) {
  char buffer[64];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n <= 0) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }
  g_input.append(buffer, static_cast<size_t>(n));
  size_t end;
  while ((end = g_input.find('\n')) != std::string::npos) {
    std::string line = g_input.substr(0, end);
    g_input.erase(0, end + 1);
    GVariant* parameters = nullptr;
    if (!line.empty() && line[0] == '(') {
      GError* error = nullptr;
      parameters = g_variant_parse(nullptr, line.c_str(), nullptr, nullptr, &error);
      if (!parameters) {
        std::fprintf(stderr, "fake portal: not a GVariant: %s\n", error->message);
        std::exit(1);
      }
    } else {
      g_color_scheme = static_cast<guint32>(std::strtoul(line.c_str(), nullptr, 10));
      parameters = g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                 g_variant_new_uint32(g_color_scheme));
    }
    // Owned here either way (a parsed value is no floating reference).
    g_variant_take_ref(parameters);
    g_dbus_connection_emit_signal(g_bus, nullptr, kPath, kInterface, "SettingChanged", parameters, nullptr);
    g_variant_unref(parameters);
    g_dbus_connection_flush_sync(g_bus, nullptr, nullptr);
  }
  return G_SOURCE_CONTINUE;
}

void OnNameAcquired(GDBusConnection*, const gchar*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

void OnNameLost(GDBusConnection*, const gchar*, gpointer) {
  std::fprintf(stderr, "fake portal: could not own the portal's name\n");
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_color_scheme = static_cast<guint32>(std::strtoul(argv[1], nullptr, 10));
  GError* error = nullptr;
  g_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!g_bus) {
    std::fprintf(stderr, "fake portal: no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable kVTable = {OnCall, nullptr, nullptr, {}};
  g_dbus_connection_register_object(g_bus, kPath, node->interfaces[0], &kVTable, nullptr, nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_fd_add(STDIN_FILENO, G_IO_IN, OnInput, loop);
  g_bus_own_name_on_connection(g_bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE, OnNameAcquired,
                               OnNameLost, nullptr, nullptr);
  g_main_loop_run(loop);
  return 0;
}
