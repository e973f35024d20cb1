#include "plugins/database/open_statements.h"

#include <sqlite3.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

#include "plugins/database/sqlite_failure.h"

namespace rumo::database {

namespace {

// Whether the file system of the database's file has no inode left. Those
// that make inodes as needed report none in all.
bool NoInodeLeft(sqlite3* db) {
  const char* file = sqlite3_db_filename(db, "main");
  struct statvfs fs{};
  return file && *file && ::statvfs(file, &fs) == 0 && fs.f_files != 0 && fs.f_favail == 0;
}

}  // namespace

Status ReadSchema(sqlite3* db) {
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return SqliteFailure(db);
  }
  return Status::Ok();
}

bool CompactionMaySkip(int extended_code, bool no_inode_left) {
  switch (extended_code & 0xff) {
    case SQLITE_FULL:   // the journal holds every page the rewrite changes
    case SQLITE_NOMEM:  // the rewritten copy is built in memory
    case SQLITE_IOERR:
      return true;
    case SQLITE_CANTOPEN:
      // The journal could not be created. SQLite's retry of the open
      // read-only hides the system's reason, so the disk is asked whether
      // it is out of inodes; other reasons stand.
      return no_inode_left;
    default:
      return false;
  }
}

Result<Compaction> Compact(sqlite3* db) {
  if (sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr) == SQLITE_OK) return Compaction{};
  const int code = sqlite3_extended_errcode(db);
  const bool no_inode_left = (code & 0xff) == SQLITE_CANTOPEN && NoInodeLeft(db);
  Error failure = SqliteFailure(db);
  if (!CompactionMaySkip(code, no_inode_left)) return failure;
  // A failed VACUUM has rolled itself back and left the connection outside
  // any transaction. The file must still be shown to read with the key
  // before it is handed out.
  Status read = ReadSchema(db);
  if (!read.ok()) return read.error();
  Compaction result{failure.message()};
  if (no_inode_left) result.skipped += std::string(": ") + std::strerror(ENOSPC);
  return result;
}

}  // namespace rumo::database
