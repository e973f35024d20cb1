// The temporary archives being written, kept so that the host can remove
// them when it shuts down: the process then ends without waiting for the
// calls that write them, and no destructor runs. A zip into a directory
// also removes what earlier runs of the host left there.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <string_view>

#include "plugins/ziparchive/temporary_file.h"
#include "shell/base/mutex.h"
#include "shell/base/status.h"

namespace rumo::ziparchive {

class TemporariesInFlight {
 public:
  // A temporary file made by Create. It leaves the registry when it is
  // destroyed, which must happen before the directory descriptor it was
  // made in is closed.
  class Temporary {
   public:
    Temporary(Temporary&& other) noexcept;
    Temporary& operator=(Temporary&&) = delete;
    Temporary(const Temporary&) = delete;
    ~Temporary();

    UniqueFd& fd() { return file_.fd; }
    const std::string& name() const { return file_.name; }

   private:
    friend class TemporariesInFlight;
    Temporary(TemporariesInFlight* owner, uint64_t id, TemporaryFile file)
        : owner_(owner), id_(id), file_(std::move(file)) {}

    TemporariesInFlight* owner_;
    uint64_t id_;
    TemporaryFile file_;
  };

  // Files last written before `started` are not this run's.
  explicit TemporariesInFlight(timespec started = ProgramStart()) : started_(started) {}
  TemporariesInFlight(const TemporariesInFlight&) = delete;
  TemporariesInFlight& operator=(const TemporariesInFlight&) = delete;

  // As CreateTemporary, and registered; once RemoveAll has run, fails with
  // "open <target>: the host is shutting down".
  Result<Temporary> Create(int dir_fd, std::string_view prefix, mode_t mode, const std::string& target)
      EXCLUDES(mutex_);

  // Removes the regular files in the directory open as `dir_fd` whose names
  // CreateTemporary makes with `prefix`, that were last written before this
  // run started and are not in flight. Best effort: what cannot be listed or
  // removed stays.
  void RemoveStale(int dir_fd, std::string_view prefix) EXCLUDES(mutex_);

  // Removes every temporary in flight; Create fails from then on.
  void RemoveAll() EXCLUDES(mutex_);

  // When the program was loaded, by the clock that file times are taken from.
  static timespec ProgramStart();

 private:
  struct Record {
    int dir_fd;
    std::string name;
  };

  void Forget(uint64_t id) EXCLUDES(mutex_);
  // By name alone: 16 random hex digits do not meet by chance.
  bool InFlight(std::string_view name) REQUIRES(mutex_);

  const timespec started_;
  Mutex mutex_;
  std::map<uint64_t, Record> in_flight_ GUARDED_BY(mutex_);
  uint64_t next_id_ GUARDED_BY(mutex_) = 0;
  bool removed_all_ GUARDED_BY(mutex_) = false;
};

}  // namespace rumo::ziparchive
