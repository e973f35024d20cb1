#include "plugins/ziparchive/temporaries_in_flight.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <tuple>
#include <utility>

namespace rumo::ziparchive {

namespace {

// File times on Linux come from the coarse clock, which may lag the precise
// one: a file made just after start must not look older than the start.
timespec Now() {
  timespec now{};
#if defined(CLOCK_REALTIME_COARSE)
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
  ::clock_gettime(CLOCK_REALTIME, &now);
#endif
  return now;
}

// Taken as the program's static objects are made, before main.
const timespec kProgramStart = Now();

bool Before(const timespec& a, const timespec& b) {
  return std::tie(a.tv_sec, a.tv_nsec) < std::tie(b.tv_sec, b.tv_nsec);
}

timespec ModificationTime(const struct stat& st) {
#if defined(__APPLE__)
  return st.st_mtimespec;
#else
  return st.st_mtim;
#endif
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

TemporariesInFlight::Temporary::Temporary(Temporary&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), id_(other.id_), file_(std::move(other.file_)) {}

TemporariesInFlight::Temporary::~Temporary() {
  if (owner_) owner_->Forget(id_);
}

timespec TemporariesInFlight::ProgramStart() { return kProgramStart; }

Result<TemporariesInFlight::Temporary> TemporariesInFlight::Create(int dir_fd, std::string_view prefix, mode_t mode,
                                                                   const std::string& target) {
  // Made and registered in one step, so that RemoveAll finds every file
  // that exists.
  MutexLock lock(mutex_);
  if (removed_all_) return Error("open " + target + ": the host is shutting down");
  auto file = CreateTemporary(dir_fd, prefix, mode, target);
  if (!file) return file.error();
  const uint64_t id = next_id_++;
  in_flight_[id] = Record{dir_fd, file->name};
  return Temporary(this, id, std::move(*file));
}

void TemporariesInFlight::Forget(uint64_t id) {
  MutexLock lock(mutex_);
  in_flight_.erase(id);
}

bool TemporariesInFlight::InFlight(std::string_view name) {
  for (const auto& [id, record] : in_flight_) {
    if (record.name == name) return true;
  }
  return false;
}

void TemporariesInFlight::RemoveStale(int dir_fd, std::string_view prefix) {
  const int listing_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return;
  std::unique_ptr<DIR, DirCloser> listing(::fdopendir(listing_fd));
  if (!listing) {
    ::close(listing_fd);
    return;
  }
  while (const dirent* e = ::readdir(listing.get())) {
    if (!IsTemporaryName(e->d_name, prefix)) continue;
    struct stat st {};
    if (::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || !Before(ModificationTime(st), started_)) continue;
    MutexLock lock(mutex_);
    if (!InFlight(e->d_name)) ::unlinkat(dir_fd, e->d_name, 0);
  }
}

void TemporariesInFlight::RemoveAll() {
  MutexLock lock(mutex_);
  removed_all_ = true;
  // Each record's directory is still open: its Temporary, destroyed first,
  // would have taken the record out.
  for (const auto& [id, record] : in_flight_) ::unlinkat(record.dir_fd, record.name.c_str(), 0);
  in_flight_.clear();
}

}  // namespace rumo::ziparchive
