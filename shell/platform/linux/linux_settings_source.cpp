// The desktop's settings on Linux. Brightness: the desktop portal's
// appearance setting when a session bus offers the portal (asked
// asynchronously; its answer and its change signals arrive through GLib's
// default main context), else GNOME's interface settings through GSettings,
// else the GTK_THEME variable. Text scale: GNOME's text-scaling-factor.
// 24-hour clock: the locale's time format (LC_TIME).
#include <gio/gio.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "shell/base/logger.h"
#include "shell/framework/settings_source.h"
#include "shell/platform/linux/session_bus.h"

namespace rumo {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
constexpr const char* kGnomeInterfaceSchema = "org.gnome.desktop.interface";
constexpr int kPortalTimeoutMs = 3000;

struct GObjectDeleter {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectDeleter>;

bool LocaleUses24HourClock() {
  locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return true;
  std::string format = nl_langinfo_l(T_FMT, locale);
  freelocale(locale);
  return Is24HourTimeFormat(format);
}

// The uint32 inside a portal answer: ReadOne gives (v), the older Read
// gives (v) holding another v.
std::optional<uint32_t> ColorSchemeFrom(GVariant* value) {
  GVariant* v = g_variant_ref(value);
  while (v && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(v);
    g_variant_unref(v);
    v = inner;
  }
  std::optional<uint32_t> result;
  if (v && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) result = g_variant_get_uint32(v);
  if (v) g_variant_unref(v);
  return result;
}

class LinuxSettingsSource : public SettingsSource {
 public:
  LinuxSettingsSource() : cancellable_(g_cancellable_new()) {}

  ~LinuxSettingsSource() override {
    g_cancellable_cancel(cancellable_.get());
    if (bus_ && signal_id_) g_dbus_connection_signal_unsubscribe(bus_.get(), signal_id_);
    if (bus_) g_signal_handlers_disconnect_by_data(bus_.get(), this);
    if (gnome_) g_signal_handlers_disconnect_by_data(gnome_.get(), this);
  }

  DesktopSettings Start(OnChange on_change) override {
    on_change_ = std::move(on_change);
    if (const char* theme = std::getenv("GTK_THEME")) sources_.gtk_theme_variable = theme;
    OpenGnomeSettings();
    ReadGnomeSettings();
    // The bus and the portal answer later, through the main context.
    if (SessionBusRuns()) g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), &LinuxSettingsSource::OnBus, this);
    current_ = Compute();
    return current_;
  }

 private:
  void OpenGnomeSettings() {
    GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
    if (!schemas) return;
    GSettingsSchema* schema = g_settings_schema_source_lookup(schemas, kGnomeInterfaceSchema, TRUE);
    if (!schema) return;
    has_color_scheme_ = g_settings_schema_has_key(schema, kColorScheme);
    has_gtk_theme_ = g_settings_schema_has_key(schema, "gtk-theme");
    has_text_scale_ = g_settings_schema_has_key(schema, "text-scaling-factor");
    g_settings_schema_unref(schema);
    gnome_.reset(g_settings_new(kGnomeInterfaceSchema));
    g_signal_connect(gnome_.get(), "changed", G_CALLBACK(&LinuxSettingsSource::OnGnomeChanged), this);
  }

  void ReadGnomeSettings() {
    if (!gnome_) return;
    auto text = [this](const char* key) {
      gchar* value = g_settings_get_string(gnome_.get(), key);
      std::string s = value ? value : "";
      g_free(value);
      return s;
    };
    if (has_color_scheme_) sources_.gnome_color_scheme = text(kColorScheme);
    if (has_gtk_theme_) sources_.gnome_gtk_theme = text("gtk-theme");
    if (has_text_scale_) text_scale_ = g_settings_get_double(gnome_.get(), "text-scaling-factor");
  }

  DesktopSettings Compute() const {
    DesktopSettings s;
    s.dark = PrefersDark(sources_);
    s.text_scale_factor = text_scale_ > 0 ? text_scale_ : 1.0;
    s.always_use_24_hour_format = LocaleUses24HourClock();
    return s;
  }

  void Update() {
    DesktopSettings next = Compute();
    if (next == current_) return;
    current_ = next;
    if (on_change_) on_change_(current_);
  }

  static void OnGnomeChanged(GSettings*, gchar*, gpointer data) {
    auto* self = static_cast<LinuxSettingsSource*>(data);
    self->ReadGnomeSettings();
    self->Update();
  }

  static void OnBus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
      // Cancelled: the source is gone; touch nothing. No session bus: the
      // other sources stand.
      g_error_free(error);
      return;
    }
    // GLib's session connection raises SIGTERM when the bus goes; the host
    // outlives its desktop's bus and only stops following the portal.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    auto* self = static_cast<LinuxSettingsSource*>(data);
    self->bus_.reset(bus);
    g_signal_connect(bus, "closed", G_CALLBACK(&LinuxSettingsSource::OnBusClosed), self);
    self->signal_id_ = g_dbus_connection_signal_subscribe(
        bus, kPortalName, kPortalInterface, "SettingChanged", kPortalPath, kAppearance, G_DBUS_SIGNAL_FLAGS_NONE,
        &LinuxSettingsSource::OnPortalChanged, self, nullptr);
    self->ReadPortal("ReadOne");
  }

  static void OnBusClosed(GDBusConnection* bus, gboolean, GError*, gpointer data) {
    auto* self = static_cast<LinuxSettingsSource*>(data);
    if (self->signal_id_) g_dbus_connection_signal_unsubscribe(bus, self->signal_id_);
    self->signal_id_ = 0;
    g_signal_handlers_disconnect_by_data(bus, self);
    // The emission holds its own reference to the connection.
    self->bus_.reset();
    // What the portal said last stands: the desktop's choice did not change.
    PrintLine("rumo: the session bus closed; the desktop portal's settings are no longer followed");
  }

  void ReadPortal(const char* method) {
    if (!bus_) return;  // closed
    g_dbus_connection_call(bus_.get(), kPortalName, kPortalPath, kPortalInterface, method,
                           g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, cancellable_.get(),
                           std::string(method) == "ReadOne" ? &LinuxSettingsSource::OnReadOne
                                                            : &LinuxSettingsSource::OnRead,
                           this);
  }

  static void OnReadOne(GObject* bus, GAsyncResult* result, gpointer data) { OnPortalAnswer(bus, result, data, true); }
  static void OnRead(GObject* bus, GAsyncResult* result, gpointer data) { OnPortalAnswer(bus, result, data, false); }

  static void OnPortalAnswer(GObject* bus, GAsyncResult* result, gpointer data, bool read_one) {
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (!answer) {
      bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
      bool unknown_method = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
      g_error_free(error);
      if (cancelled) return;
      // Portals before version 2 know only Read.
      if (read_one && unknown_method) static_cast<LinuxSettingsSource*>(data)->ReadPortal("Read");
      return;
    }
    GVariant* value = g_variant_get_child_value(answer, 0);
    auto* self = static_cast<LinuxSettingsSource*>(data);
    self->sources_.portal_color_scheme = ColorSchemeFrom(value);
    g_variant_unref(value);
    g_variant_unref(answer);
    self->Update();
  }

  static void OnPortalChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                              GVariant* parameters, gpointer data) {
    // Anyone on the bus may send a signal of this name, of any shape; only
    // the portal's (namespace, key, value) is read.
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar* name_space = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
    auto* self = static_cast<LinuxSettingsSource*>(data);
    if (std::string(name_space) == kAppearance && std::string(key) == kColorScheme) {
      self->sources_.portal_color_scheme = ColorSchemeFrom(value);
      self->Update();
    }
    g_variant_unref(value);
  }

  GPtr<GCancellable> cancellable_;
  GPtr<GDBusConnection> bus_;
  guint signal_id_ = 0;
  GPtr<GSettings> gnome_;
  bool has_color_scheme_ = false;
  bool has_gtk_theme_ = false;
  bool has_text_scale_ = false;
  double text_scale_ = 1.0;
  BrightnessSources sources_;
  DesktopSettings current_;
  OnChange on_change_;
};

}  // namespace

std::unique_ptr<SettingsSource> MakeSettingsSource() { return std::make_unique<LinuxSettingsSource>(); }

}  // namespace rumo
