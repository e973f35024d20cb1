/*
 * Finds the D-Bus address of an IBus daemon. FindIbusAddress takes it from the environment, or
 * else builds file names from the machine id and the display, reads the candidates in turn and
 * returns the address in the first one whose daemon is not known to be gone. A file that cannot be
 * read counts as empty and so yields no address.
 */
#include "shell/platform/linux/ibus_address.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace rumo {

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::string MachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    // An empty or unreadable first file falls through to the second. Line ends are stripped
    // because the id becomes part of a file name.
    std::string id = ReadFile(path);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    if (!id.empty()) return id;
  }
  return "";
}

}  // namespace

std::string IbusBusDirectory() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && *config) {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/ibus/bus";
}

std::vector<std::string> IbusAddressFileNames(std::string_view machine_id, std::string_view display) {
  // For machine id "m", "remote:2.1" splits at the last colon into "remote" and "2.1", cut to "2",
  // and gives "m-unix-2" and "m-remote-2".
  size_t colon = display.rfind(':');
  if (machine_id.empty() || colon == std::string_view::npos) return {};
  std::string_view host = display.substr(0, colon);
  std::string_view number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));  // ":1.0" is display 1
  if (number.empty()) return {};
  std::string prefix = std::string(machine_id) + "-";
  std::vector<std::string> names{prefix + "unix-" + std::string(number)};
  if (!host.empty() && host != "unix") names.push_back(prefix + std::string(host) + "-" + std::string(number));
  return names;
}

std::optional<IbusAddressFile> ParseIbusAddressFile(std::string_view contents) {
  IbusAddressFile file;
  while (!contents.empty()) {
    size_t end = contents.find('\n');
    std::string_view line = contents.substr(0, end);
    contents = end == std::string_view::npos ? std::string_view() : contents.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    // 13 and 16 are the lengths of the two prefixes. A later line with the same key wins, and a
    // pid that is no number reads as 0.
    if (line.starts_with("IBUS_ADDRESS=")) file.address = line.substr(13);
    if (line.starts_with("IBUS_DAEMON_PID=")) file.daemon_pid = std::strtol(std::string(line.substr(16)).c_str(), nullptr, 10);
  }
  if (file.address.empty()) return std::nullopt;
  return file;
}

std::optional<std::string> FindIbusAddress() {
  if (const char* address = std::getenv("IBUS_ADDRESS"); address && *address) return address;
  const char* display = std::getenv("DISPLAY");
  if (!display) return std::nullopt;
  std::string dir = IbusBusDirectory();
  for (const std::string& name : IbusAddressFileNames(MachineId(), display)) {
    auto file = ParseIbusAddressFile(ReadFile(dir + "/" + name));
    if (!file) continue;
    // A file left behind by a daemon that is gone names nobody.
    if (file->daemon_pid > 0 && kill(static_cast<pid_t>(file->daemon_pid), 0) != 0 && errno == ESRCH) continue;
    // Reached also without a pid, or when kill fails with EPERM: that process exists but belongs
    // to another user.
    return file->address;
  }
  return std::nullopt;
}

}  // namespace rumo
