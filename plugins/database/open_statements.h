// What an open runs on the database's first connection before the database
// is handed out: a read of the schema, which proves the key (a wrong key
// fails it as a file that is not a database), or the compaction, which
// proves it too.
#pragma once

#include <string>

#include "shell/base/status.h"

struct sqlite3;

namespace rumo::database {

// Reads the schema; fails with SQLite's text.
Status ReadSchema(sqlite3* db);

struct Compaction {
  // Empty when the file was rewritten; else why it was left as it is.
  std::string skipped;
};

// Rewrites the database without its free pages (VACUUM). The rewrite needs
// free disk space and memory as large as the database, so a failure for
// want of either, or for I/O, leaves the file as it is: the connection is
// left outside any transaction, the schema is read to prove the key, and the
// result names why the rewrite was skipped. Any other failure (a wrong key,
// a write-protected or damaged file) fails with SQLite's text.
Result<Compaction> Compact(sqlite3* db);

// Whether a failed compaction with this extended result code leaves the
// database fit to open as it is; `no_inode_left` says whether the disk has
// no room for another file.
bool CompactionMaySkip(int extended_code, bool no_inode_left);

}  // namespace rumo::database
