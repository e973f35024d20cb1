// The open-database table: which ids name which databases, and the path
// each was opened with. Ids start at 1 and are never reused in a run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugins/database/database.h"
#include "shell/base/mutex.h"
#include "shell/base/status.h"
#include "shell/channels/value.h"
#include "shell/channels/value_view.h"

namespace rumo::database {

struct OpenDatabase {
  int32_t id = 0;
  std::shared_ptr<Database> db;
};

class DatabaseTable {
 public:
  // Records a new database under the next id and returns that id.
  int32_t Register(std::shared_ptr<Database> db);

  // An open database whose recorded path equals `path` byte for byte.
  std::optional<OpenDatabase> FindByPath(const std::string& path) const;

  // The database a call's argument names. Fails (with a plain error) with
  // "db not found" when the argument is not a map, "invalid database" when it
  // has no "id" or the id is not open, "Invaid db id" when the id is not a
  // 32-bit integer. The caller decides which kind of error reply it becomes.
  Result<OpenDatabase> Lookup(const Value& arguments) const;
  // The same for an argument read in place: its map, or null when it is
  // not one.
  Result<OpenDatabase> Lookup(const MapView* arguments) const;

  // Every open database, by id.
  std::vector<OpenDatabase> All() const;

  // Forgets an id; the database lives on while calls still hold it.
  void Remove(int32_t id);

 private:
  Result<OpenDatabase> Find(int32_t id) const;

  mutable Mutex mutex_;
  std::map<int32_t, std::shared_ptr<Database>> open_ GUARDED_BY(mutex_);
  int32_t last_id_ GUARDED_BY(mutex_) = 0;
};

}  // namespace rumo::database
