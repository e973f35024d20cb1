// Linux: assistive technology listens on AT-SPI's accessibility bus, which
// the session bus names "org.a11y.Bus". It is there once that name has an
// owner, at start or whenever it appears later; without a session bus, or
// with the name unowned, it is not.
#include <gio/gio.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "shell/platform/linux/session_bus.h"
#include "shell/semantics/accessibility_service.h"

namespace rumo {

namespace {

constexpr const char* kAccessibilityBusName = "org.a11y.Bus";

// Watches the session bus for the accessibility bus's name.
class BusWatch final : public AccessibilityServiceWatch {
 public:
  explicit BusWatch(AccessibilityServiceEvents events)
      : events_(std::move(events)), cancellable_(g_cancellable_new()) {
    g_bus_get(G_BUS_TYPE_SESSION, cancellable_, &BusWatch::OnBus, this);
  }
  ~BusWatch() override {
    g_cancellable_cancel(cancellable_);
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (bus_) g_object_unref(bus_);
    g_object_unref(cancellable_);
  }
  BusWatch(const BusWatch&) = delete;
  BusWatch& operator=(const BusWatch&) = delete;

 private:
  static void OnBus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
      bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
      std::string why = error ? error->message : "unknown";
      g_error_free(error);
      // Cancelled: the watch is gone; touch nothing.
      if (!cancelled) static_cast<BusWatch*>(data)->events_.absent("no session bus (" + why + ")");
      return;
    }
    // GLib's session connection raises SIGTERM when the bus goes; without
    // it, the watch below says the accessibility bus vanished instead.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    auto* self = static_cast<BusWatch*>(data);
    self->bus_ = bus;
    // Not auto-started: the bus belongs to the desktop session, and a host
    // that started it would turn semantics on where nobody listens.
    self->watch_id_ = g_bus_watch_name_on_connection(bus, kAccessibilityBusName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                     &BusWatch::OnAppeared, &BusWatch::OnVanished, self, nullptr);
  }

  static void OnAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    static_cast<BusWatch*>(data)->events_.present();
  }

  static void OnVanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<BusWatch*>(data)->events_.absent("no accessibility bus on the session bus");
  }

  AccessibilityServiceEvents events_;
  GCancellable* cancellable_;
  GDBusConnection* bus_ = nullptr;
  guint watch_id_ = 0;
};

}  // namespace

std::unique_ptr<AccessibilityServiceWatch> WatchAccessibilityService(AccessibilityServiceEvents events) {
  const char* no_bridge = std::getenv("NO_AT_BRIDGE");
  if (no_bridge && std::string(no_bridge) == "1") {
    events.absent("NO_AT_BRIDGE=1");
    return nullptr;
  }
  // A bus address given outright, as AT-SPI's own clients take it.
  const char* direct = std::getenv("AT_SPI_BUS_ADDRESS");
  if (direct && *direct) {
    events.present();
    return nullptr;
  }
  if (!SessionBusRuns()) {
    events.absent("no session bus");
    return nullptr;
  }
  return std::make_unique<BusWatch>(std::move(events));
}

}  // namespace rumo
