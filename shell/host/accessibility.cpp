#include "shell/host/accessibility.h"

#include <cstdlib>

#include "shell/base/logger.h"
#include "shell/semantics/semantics_update_reader.h"

#if !defined(__APPLE__)
#include <gio/gio.h>

#include "shell/platform/linux/session_bus.h"
#endif

namespace rumo {

#if defined(__APPLE__)

class Accessibility::BusWatch {};

void Accessibility::Start() { OnServiceAppeared(); }

#else

namespace {

constexpr const char* kAccessibilityBusName = "org.a11y.Bus";

}  // namespace

// Watches the session bus for the accessibility bus's name.
class Accessibility::BusWatch {
 public:
  explicit BusWatch(Accessibility& owner) : owner_(owner), cancellable_(g_cancellable_new()) {
    g_bus_get(G_BUS_TYPE_SESSION, cancellable_, &BusWatch::OnBus, this);
  }
  ~BusWatch() {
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
      if (!cancelled) static_cast<BusWatch*>(data)->owner_.SayOff("no session bus (" + why + ")");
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
    static_cast<BusWatch*>(data)->owner_.OnServiceAppeared();
  }

  static void OnVanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<BusWatch*>(data)->owner_.SayOff("no accessibility bus on the session bus");
  }

  Accessibility& owner_;
  GCancellable* cancellable_;
  GDBusConnection* bus_ = nullptr;
  guint watch_id_ = 0;
};

void Accessibility::Start() {
  const char* no_bridge = std::getenv("NO_AT_BRIDGE");
  if (no_bridge && std::string(no_bridge) == "1") {
    SayOff("NO_AT_BRIDGE=1");
    return;
  }
  // A bus address given outright, as AT-SPI's own clients take it.
  const char* direct = std::getenv("AT_SPI_BUS_ADDRESS");
  if (direct && *direct) {
    OnServiceAppeared();
    return;
  }
  if (!SessionBusRuns()) {
    SayOff("no session bus");
    return;
  }
  watch_ = std::make_unique<BusWatch>(*this);
}

#endif

Accessibility::Accessibility(AccessibilityHost host, std::function<Status()> enable_semantics)
    : host_(std::move(host)), enable_semantics_(std::move(enable_semantics)) {}

Accessibility::~Accessibility() {
  watch_.reset();
  adapter_.reset();
}

void Accessibility::OnServiceAppeared() {
  if (adapter_) return;
  auto adapter = StartAccessibilityAdapter(host_);
  if (!adapter) {
    SayOff(adapter.error().message());
    return;
  }
  adapter_ = std::move(adapter.value());
  if (Status s = enable_semantics_(); !s.ok()) {
    PrintLine("rumo: accessibility: " + s.error().message());
    return;
  }
  PrintLine("rumo: accessibility on: the application's semantics reach assistive technology");
}

void Accessibility::SayOff(const std::string& why) {
  if (said_off_ || adapter_) return;
  said_off_ = true;
  PrintLine("rumo: accessibility off: " + why + "; semantics stay off");
}

void Accessibility::OnSemanticsUpdate(const FlutterSemanticsUpdate2* update) {
  if (adapter_) adapter_->Apply(ReadSemanticsUpdate(update));
}

void Accessibility::Announce(const std::string& message) {
  if (adapter_) adapter_->Announce(message);
}

}  // namespace rumo
