// The window icon: assets/icon.png beside the resolved executable.
#pragma once

#include <string>
#include <vector>

#include "shell/base/status.h"
#include "shell/host/options.h"

namespace rumo {

Result<std::vector<Image>> iconProvider();

// Decodes PNG bytes into 8-bit RGBA; the only image format the host reads.
Result<Image> DecodePng(const std::vector<uint8_t>& bytes);

}  // namespace rumo
