// The region a request is signed for. Version 4 signatures name it in
// their scope; without one the client signs with version 1.
#pragma once

#include <string>
#include <string_view>

#include "shell/base/status.h"

namespace rumo::objectstorage {

// The region of an endpoint host of the form oss-<region>.aliyuncs.com or
// oss-<region>-internal.aliyuncs.com (any letter case); "" for any other
// host, such as an IP address or a name of one's own. The acceleration
// endpoints (oss-accelerate[-overseas]) belong to no region.
std::string RegionFromEndpointHost(std::string_view host);

// A region the application names: lower-case ASCII letters, digits and "-",
// 1 to 63 of them; it goes into a header as it is.
Status CheckRegion(std::string_view region);

}  // namespace rumo::objectstorage
