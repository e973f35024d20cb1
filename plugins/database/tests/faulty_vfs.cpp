/*
 * Puts a layer between SQLite and its "unix" VFS so that tests can make chosen writes and syncs
 * fail. Open pairs each file with the real one behind it, and the method table passes calls
 * through; Write and Sync first ask Inject whether to return an error instead. The fault sits in
 * one process-wide plan behind a mutex, looked up on each such call, so it can be armed while
 * files are already open. The constructor makes the layer SQLite's default, so it must run before
 * the databases under test are opened.
 */
#include "plugins/database/tests/faulty_vfs.h"

#include <sqlite3.h>

#include <mutex>
#include <optional>

namespace rumo::database::test_kit {

namespace {

struct Plan {
  std::mutex mutex;
  std::optional<FaultyVfs::Fault> fault;
  int injected = 0;
};

// Shared by the whole process, because SQLite's callbacks have no FaultyVfs object to ask.
Plan& ThePlan() {
  static Plan plan;
  return plan;
}

// Looked up by name, not as the default: once ours is registered, the default is ours and Open
// would call itself.
sqlite3_vfs* RealVfs() {
  static sqlite3_vfs* real = sqlite3_vfs_find("unix");
  return real;
}

// Ours, followed in the same allocation by the real layer's file.
struct ShimFile {
  // Must stay first, since SQLite sees the whole shim as a sqlite3_file and reads its method
  // pointer from the start.
  sqlite3_file base;
  FaultyVfs::File kind;
  bool faultable;
};

// Adding 1 steps over one whole ShimFile, to where the real file's bytes begin.
sqlite3_file* Real(sqlite3_file* file) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<ShimFile*>(file) + 1);
}

std::optional<int> Inject(sqlite3_file* file, FaultyVfs::Op op) {
  const ShimFile* shim = reinterpret_cast<ShimFile*>(file);
  Plan& plan = ThePlan();
  std::lock_guard<std::mutex> lock(plan.mutex);
  auto& fault = plan.fault;
  // A used-up fault stays in the plan with times at 0 and no longer matches. With times 2, the
  // first two matching calls fail and the third reaches the real file.
  if (!shim->faultable || !fault || fault->times <= 0 || fault->file != shim->kind || fault->op != op) {
    return std::nullopt;
  }
  --fault->times;
  ++plan.injected;
  return fault->code;
}

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
  return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
}
int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  // Returns before the real write, so a failed write leaves the file's bytes untouched.
  if (auto code = Inject(f, FaultyVfs::Op::kWrite)) return *code;
  return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) {
  if (auto code = Inject(f, FaultyVfs::Op::kSync)) return *code;
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int delete_flag) { return Real(f)->pMethods->xShmUnmap(Real(f), delete_flag); }
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return Real(f)->pMethods->xUnfetch(Real(f), offset, page);
}

// The entries are positional and must keep the order of the SQLite struct. Version 3 is what tells
// SQLite that the shared-memory and fetch calls are present.
const sqlite3_io_methods kMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* shim = reinterpret_cast<ShimFile*>(file);
  sqlite3_file* real = Real(file);
  // Cleared first, so that after a failed open the pointer shows whether the real layer set up a
  // file that needs closing.
  real->pMethods = nullptr;
  // Passes the real VFS rather than ours, because the unix layer reads its own pAppData there and
  // our copy has none.
  int rc = RealVfs()->xOpen(RealVfs(), name, real, flags, out_flags);
  // Other kinds, such as temporary files, are also marked kMainDb here, but `faultable` is false
  // for them and Inject lets them through.
  shim->kind = (flags & SQLITE_OPEN_MAIN_JOURNAL) ? FaultyVfs::File::kJournal : FaultyVfs::File::kMainDb;
  shim->faultable = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL)) != 0;
  // SQLite closes a file whose methods are set even when opening failed.
  shim->base.pMethods = real->pMethods ? &kMethods : nullptr;
  return rc;
}

// The real layer's calls besides opening ignore the VFS they are given,
// so ours can be theirs.
sqlite3_vfs* Vfs() {
  static sqlite3_vfs vfs = [] {
    sqlite3_vfs copy = *RealVfs();
    copy.pNext = nullptr;
    copy.zName = "rumo-faulty";
    copy.pAppData = nullptr;
    // SQLite allocates this many bytes per file, enough for the shim and the real file behind it.
    copy.szOsFile = static_cast<int>(sizeof(ShimFile)) + RealVfs()->szOsFile;
    copy.xOpen = Open;
    return copy;
  }();
  return &vfs;
}

}  // namespace

FaultyVfs::FaultyVfs() { sqlite3_vfs_register(Vfs(), 1); }

// The plan outlives this object, so the fault is cleared here lest it carry over to the next one.
FaultyVfs::~FaultyVfs() {
  Disarm();
  sqlite3_vfs_unregister(Vfs());
}

// Replaces any earlier fault and restarts the count, so injected() speaks of the latest Arm.
void FaultyVfs::Arm(const Fault& fault) {
  Plan& plan = ThePlan();
  std::lock_guard<std::mutex> lock(plan.mutex);
  plan.fault = fault;
  plan.injected = 0;
}

// Leaves the count alone, so a test can disarm first and read injected() afterwards.
void FaultyVfs::Disarm() {
  Plan& plan = ThePlan();
  std::lock_guard<std::mutex> lock(plan.mutex);
  plan.fault.reset();
}

int FaultyVfs::injected() const {
  Plan& plan = ThePlan();
  std::lock_guard<std::mutex> lock(plan.mutex);
  return plan.injected;
}

}  // namespace rumo::database::test_kit
