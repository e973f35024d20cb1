// Whether the system has an application for a URL, asked the way its
// opener would pick one: GIO's desktop database (the one xdg-open consults)
// on Linux, Launch Services on macOS.
#pragma once

#include <string>

namespace rumo::urllauncher {

// True when a default handler exists for the scheme of `url` (or, for a
// "file:" URL, for the type of the file it names).
bool HasSystemHandler(const std::string& url);

}  // namespace rumo::urllauncher
