// The process-wide diagnostic log (standard error) and the plain lines the
// host prints on standard output. Every line is written with one write(2)
// call, so lines from concurrent tasks never interleave mid-line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rumo::log {

// Prefix elements of each log line.
enum Flag : int {
  kDate = 1,       // 2009/01/23
  kTime = 2,       // 01:23:23
  kShortFile = 4,  // file.cpp:23
};

// Default: kDate | kTime. The entry point adds kShortFile.
void SetFlags(int flags);
int Flags();

// Writes one log line: the prefix, then `message`; a newline is added unless
// the message already ends with one.
void Write(const char* file, int line, std::string_view message);
void Writef(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Writes the calling thread's stack trace to the log.
void WriteStackTrace(const char* file, int line);
// Writes a stack trace captured earlier with backtrace(3).
void WriteStackTrace(const char* file, int line, const std::vector<void*>& frames);

// Formats like printf into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace rumo::log

namespace rumo {

// Writes `text` and a line break to standard output.
void PrintLine(std::string_view text);
// Writes `text` to standard output exactly as given.
void PrintText(std::string_view text);

}  // namespace rumo

#define RUMO_LOG(message) ::rumo::log::Write(__FILE__, __LINE__, (message))
#define RUMO_LOGF(...) ::rumo::log::Writef(__FILE__, __LINE__, __VA_ARGS__)
#define RUMO_LOG_STACK_TRACE() ::rumo::log::WriteStackTrace(__FILE__, __LINE__)
