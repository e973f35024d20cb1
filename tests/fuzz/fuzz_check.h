// How a fuzz target reports a broken property: a "FAIL: " line, then
// abort(), which libFuzzer records as a crash and saves the input of.
//
// The line goes to standard error and, in sanitizer builds, also through the
// sanitizers' report channel as "SUMMARY: FAIL: ...": scripts/fuzz closes
// the targets' standard error (handlers log a lot) and libFuzzer keeps that
// channel open for its own and the sanitizers' reports.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" [[gnu::weak]] void __sanitizer_report_error_summary(const char* summary);

[[noreturn, gnu::format(printf, 1, 2)]] inline void FuzzFail(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const std::string line = std::string("FAIL: ") + text;
  std::fprintf(stderr, "%s\n", line.c_str());
  if (__sanitizer_report_error_summary != nullptr) __sanitizer_report_error_summary(line.c_str());
  std::abort();
}

// Checks a property; the printf-style text names it in the report.
#define FUZZ_CHECK(condition, ...)             \
  do {                                         \
    if (!(condition)) FuzzFail(__VA_ARGS__);   \
  } while (0)
