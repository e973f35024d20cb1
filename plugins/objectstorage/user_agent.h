// The User-Agent the client sends:
//   rumo-oss/<version> (<system name>/<release>/<machine>;<HTTP stack>/<version>)
#pragma once

#include <string>

namespace rumo::objectstorage {

const std::string& UserAgent();

}  // namespace rumo::objectstorage
