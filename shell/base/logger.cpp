/*
 * Formats diagnostic lines for standard error and plain text for standard output. The log calls
 * build prefix, message and newline into one string before handing it to WriteAll, so a line
 * normally goes out in a single write. The prefix flags are the only state shared between threads.
 */
#include "shell/base/logger.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace rumo {

namespace {

// Relaxed access is enough: the flags stand alone and no other data is published through them.
std::atomic<int> g_flags{log::kDate | log::kTime};

// Loops because write may take only part of the text. An interrupted call is retried; on another
// error the rest is dropped, as there is no return value to report it.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// Measures first, then formats. The first pass uses up its argument list, hence the copy. For "%d"
// with 1234 it returns 4, and the second pass gets 5 bytes to include the terminating null. A
// formatting error gives an empty string.
std::string VFormat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  std::vsnprintf(out.data(), out.size() + 1, format, args);
  return out;
}

std::string Prefix(const char* file, int line) {
  int flags = g_flags.load(std::memory_order_relaxed);
  std::string out;
  if (flags & (log::kDate | log::kTime)) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    if (flags & log::kDate) {
      std::snprintf(buf, sizeof buf, "%04d/%02d/%02d ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
      out += buf;
    }
    if (flags & log::kTime) {
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d ", tm.tm_hour, tm.tm_min, tm.tm_sec);
      out += buf;
    }
  }
  if (flags & log::kShortFile) {
    const char* base = std::strrchr(file, '/');
    out += base ? base + 1 : file;
    out += ':';
    out += std::to_string(line);
    out += ": ";
  }
  return out;
}

}  // namespace

namespace log {

void SetFlags(int flags) { g_flags.store(flags, std::memory_order_relaxed); }
int Flags() { return g_flags.load(std::memory_order_relaxed); }

void Write(const char* file, int line, std::string_view message) {
  std::string text = Prefix(file, line);
  text += message;
  // The empty check guards back(): with no flags set and an empty message, there is no last
  // character to look at.
  if (text.empty() || text.back() != '\n') text += '\n';
  WriteAll(STDERR_FILENO, text);
}

void Writef(const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = VFormat(format, args);
  va_end(args);
  Write(file, line, message);
}

// Records at most 64 frames. The heading and the frames are written separately, so output from
// other threads can fall between them.
void WriteStackTrace(const char* file, int line) {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  Write(file, line, "stack trace:");
  ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
}

void WriteStackTrace(const char* file, int line, const std::vector<void*>& frames) {
  Write(file, line, "stack trace:");
  ::backtrace_symbols_fd(frames.data(), static_cast<int>(frames.size()), STDERR_FILENO);
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = VFormat(format, args);
  va_end(args);
  return out;
}

}  // namespace log

void PrintLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  WriteAll(STDOUT_FILENO, line);
}

void PrintText(std::string_view text) { WriteAll(STDOUT_FILENO, text); }

}  // namespace rumo
