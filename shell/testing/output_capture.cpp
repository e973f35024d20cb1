/*
 * Redirects a stream's descriptor to a temporary file with dup2, keeps a duplicate of the old
 * target for putting it back, then reads the file.
 */
#include "shell/testing/output_capture.h"

#include <unistd.h>

#include <iostream>
#include <stdexcept>

namespace rumo::test_kit {

namespace {

void FlushAll() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
}

}  // namespace

OutputCapture::OutputCapture(Stream stream) : fd_(stream == Stream::kStdout ? STDOUT_FILENO : STDERR_FILENO) {
  // Text buffered earlier must reach the old target, or it would end up in the capture.
  FlushAll();
  file_.reset(std::tmpfile());
  if (!file_) throw std::runtime_error("output capture: no temporary file");
  saved_.Reset(::dup(fd_));
  if (!saved_.valid() || ::dup2(::fileno(file_.get()), fd_) < 0) {
    throw std::runtime_error("output capture: cannot redirect the stream");
  }
}

OutputCapture::~OutputCapture() { Restore(); }

void OutputCapture::Restore() {
  if (!saved_.valid()) return;
  FlushAll();
  ::dup2(saved_.get(), fd_);
  saved_.Reset();
}

std::string OutputCapture::Take() {
  Restore();
  if (!file_) return "";
  std::string text;
  // The duplicated descriptors share one file offset, which writing left at the end.
  std::rewind(file_.get());
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file_.get())) > 0) text.append(buffer, n);
  file_.reset();
  return text;
}

}  // namespace rumo::test_kit
