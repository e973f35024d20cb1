// Entry names as other archivers decode them. A name whose general-purpose
// flag bit 11 is clear is read as code page 437, so a name written as UTF-8
// must carry that bit unless it is plain ASCII (the same bytes either way).
#pragma once

#include <string_view>

// Whether a name is well-formed UTF-8: rumo::IsWellFormedUtf8.
#include "shell/base/unicode.h"

namespace rumo::ziparchive {

// Whether every byte is below 0x80.
bool IsAscii(std::string_view text);

}  // namespace rumo::ziparchive
