/*
 * Tells plain ASCII names from others.
 */
#include "plugins/ziparchive/utf8_names.h"

#include <cstdint>

namespace rumo::ziparchive {

bool IsAscii(std::string_view text) {
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would compare as negative without the cast.
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace rumo::ziparchive
