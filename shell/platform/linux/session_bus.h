// Linux: whether a D-Bus session bus is there to ask.
#pragma once

namespace rumo {

// True when DBUS_SESSION_BUS_ADDRESS names one or $XDG_RUNTIME_DIR/bus is a
// socket. Without a bus, GIO would start one of its own (dbus-launch) for
// the X display, which would outlive the host: ask this before any
// g_bus_get on the session bus.
bool SessionBusRuns();

}  // namespace rumo
