// SIGTERM, SIGINT and SIGHUP as a request to end: a desktop logout, Ctrl+C
// in a terminal or a closed terminal ends the host the normal way out (the
// engine shut down, the plugins told, the windows destroyed) instead of
// killing it mid-work.
//
// The handler only records the signal, puts the default actions back (a
// second signal, say an impatient user's, ends the process at once) and
// writes a byte to a pipe; a loop that polls descriptors waits on the pipe's
// read end, a loop that wakes on its own reads `received()` each turn. A
// signal that was ignored when the process started (nohup) stays ignored.
#pragma once

#include <memory>
#include <string>

#include "shell/base/status.h"

namespace rumo {

class TerminationSignals {
 public:
  // Catches the signals until the object goes, which puts the default
  // actions back. One at a time in a process.
  static Result<std::unique_ptr<TerminationSignals>> Catch();

  struct Token {
   private:
    friend class TerminationSignals;
    Token() = default;
  };
  explicit TerminationSignals(Token) {}
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Becomes readable when a signal comes, and stays so.
  int wake_descriptor() const;
  // The first signal that came, 0 while none has.
  int received() const;

  // "SIGTERM", "SIGINT", "SIGHUP" (or "signal <n>").
  static std::string Name(int signal);
};

}  // namespace rumo
