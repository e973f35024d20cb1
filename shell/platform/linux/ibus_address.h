// Where an IBus daemon (or Fcitx5's IBus front end) listens: IBUS_ADDRESS,
// else the address file the daemon writes for this display,
// $XDG_CONFIG_HOME/ibus/bus/<machine id>-<host>-<display number>, host
// "unix" for a local display. Linux only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rumo {

// The directory the address files lie in.
std::string IbusBusDirectory();

// The address files to look at for `display` (as in DISPLAY), in order.
std::vector<std::string> IbusAddressFileNames(std::string_view machine_id, std::string_view display);

struct IbusAddressFile {
  std::string address;
  long daemon_pid = 0;  // 0 when the file names none
};
// Reads "IBUS_ADDRESS=..." and "IBUS_DAEMON_PID=..." lines ('#' comments).
std::optional<IbusAddressFile> ParseIbusAddressFile(std::string_view contents);

// IBUS_ADDRESS, else the first address file whose daemon still runs.
std::optional<std::string> FindIbusAddress();

}  // namespace rumo
