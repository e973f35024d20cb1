/*
 * Maps ids to open databases under one mutex. Lookups return shared_ptr copies, so a database that
 * was found outlives the lock and a later Remove.
 */
#include "plugins/database/database_table.h"

namespace rumo::database {

int32_t DatabaseTable::Register(std::shared_ptr<Database> db) {
  MutexLock lock(mutex_);
  // Counts up even after a Remove, so a late call with an old id fails instead of reaching another
  // database.
  int32_t id = ++last_id_;
  open_.emplace(id, std::move(db));
  return id;
}

std::optional<OpenDatabase> DatabaseTable::FindByPath(const std::string& path) const {
  MutexLock lock(mutex_);
  // Walks ids in ascending order: if 2 and 5 were opened with one path, 2 is returned.
  for (const auto& [id, db] : open_) {
    if (db->path() == path) return OpenDatabase{id, db};
  }
  return std::nullopt;
}

Result<OpenDatabase> DatabaseTable::Lookup(const Value& arguments) const {
  if (!arguments.is(ValueKind::kMap)) return Error("db not found");
  const Value* id = arguments.AsMap().Find("id");
  if (!id) return Error("invalid database");
  if (!id->is(ValueKind::kInt32)) return Error("Invaid db id");
  return Find(id->AsInt32());
}

Result<OpenDatabase> DatabaseTable::Lookup(const MapView* arguments) const {
  if (!arguments) return Error("db not found");
  auto id = arguments->Find("id");
  if (!id) return Error("invalid database");
  if (!id->is(ValueKind::kInt32)) return Error("Invaid db id");
  return Find(id->AsInt32());
}

// Takes mutex_ itself, so callers must not hold it.
Result<OpenDatabase> DatabaseTable::Find(int32_t id) const {
  MutexLock lock(mutex_);
  auto it = open_.find(id);
  if (it == open_.end()) return Error("invalid database");
  return OpenDatabase{it->first, it->second};
}

std::vector<OpenDatabase> DatabaseTable::All() const {
  MutexLock lock(mutex_);
  std::vector<OpenDatabase> all;
  all.reserve(open_.size());
  for (const auto& [id, db] : open_) all.push_back(OpenDatabase{id, db});
  return all;
}

void DatabaseTable::Remove(int32_t id) {
  MutexLock lock(mutex_);
  // Drops only the table's reference; closing the database is left to the caller.
  open_.erase(id);
}

}  // namespace rumo::database
