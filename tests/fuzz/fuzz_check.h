// How a fuzz target reports a broken property: a "FAIL: " line on standard
// error (scripts/fuzz shows it from the run's log), then abort(), which
// libFuzzer records as a crash and saves the input of.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

[[noreturn, gnu::format(printf, 1, 2)]] inline void FuzzFail(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("FAIL: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  std::abort();
}

// Checks a property; the text names it in the report.
#define FUZZ_CHECK(condition, ...) \
  do {                             \
    if (!(condition)) FuzzFail(__VA_ARGS__); \
  } while (0)
