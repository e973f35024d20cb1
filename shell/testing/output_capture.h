// What the process writes on standard output or standard error meanwhile.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "shell/base/unique_fd.h"

namespace rumo::test_kit {

// From construction on, the stream's descriptor points at a temporary file;
// Take() (or the destructor) points it back and Take() returns what was
// written. Both C stdio and iostreams are flushed at either end.
class OutputCapture {
 public:
  enum class Stream { kStdout, kStderr };

  explicit OutputCapture(Stream stream = Stream::kStdout);
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // Ends the capture; what was written since construction. An empty string
  // on a second call.
  std::string Take();

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  void Restore();

  int fd_;
  UniqueFd saved_;
  std::unique_ptr<std::FILE, FileCloser> file_;
};

// Shorthands.
class StdoutCapture : public OutputCapture {
 public:
  StdoutCapture() : OutputCapture(Stream::kStdout) {}
};
class StderrCapture : public OutputCapture {
 public:
  StderrCapture() : OutputCapture(Stream::kStderr) {}
};

}  // namespace rumo::test_kit
