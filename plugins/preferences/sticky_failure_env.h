// A LevelDB environment whose written files stay failed once a write to
// them has failed.
//
// LevelDB's journal writer keeps its place in the file in memory and moves
// on after an append that failed (a full disk, say), so a later record lands
// where recovery cannot read it: the write is acknowledged, then lost at the
// next open. Through this environment every append, flush and sync to such a
// file fails with the first error instead, so no write after a failure can
// succeed on the same handle; the store is reopened (which recovers the
// journal up to the failed record) before it is written again.
#pragma once

#include <leveldb/env.h>

namespace rumo::preferences {

class StickyFailureEnv : public leveldb::EnvWrapper {
 public:
  // Forwards everything to `target` (which must outlive this), by default
  // LevelDB's own environment.
  explicit StickyFailureEnv(leveldb::Env* target = leveldb::Env::Default());

  leveldb::Status NewWritableFile(const std::string& name, leveldb::WritableFile** result) override;
  leveldb::Status NewAppendableFile(const std::string& name, leveldb::WritableFile** result) override;
};

}  // namespace rumo::preferences
