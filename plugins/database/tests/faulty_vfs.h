// SQLite's own file layer with chosen failures put in: while a FaultyVfs
// lives it is SQLite's default, so every connection opened meanwhile (the
// plugin's included) reads and writes through it, and an armed fault fails
// the next writes or syncs of one kind of file with the result code given.
#pragma once

namespace rumo::database::test_kit {

class FaultyVfs {
 public:
  enum class File { kMainDb, kJournal };
  enum class Op { kWrite, kSync };
  struct Fault {
    File file;
    Op op;
    int code;
    int times = 1;
  };

  FaultyVfs();
  // Connections opened through it may outlive it: they go on unharmed.
  ~FaultyVfs();
  FaultyVfs(const FaultyVfs&) = delete;
  FaultyVfs& operator=(const FaultyVfs&) = delete;

  void Arm(const Fault& fault);
  void Disarm();
  // How many failures were put in since the last Arm.
  int injected() const;
};

}  // namespace rumo::database::test_kit
