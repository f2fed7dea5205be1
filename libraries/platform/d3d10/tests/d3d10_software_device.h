#pragma once
// The software device (llvmpipe) of the tests, benchmarks, fuzzers and tools of every floor.

#include "platform/d3d10.h"

namespace d3d10test {

// The module handle that asks for the software rasteriser.
HMODULE SoftwareModule();

// A new software device without a window; the caller owns its one reference. Null when
// none can be made.
ID3D10Device* CreateSoftwareDevice();

// One software device for the whole process, made on the first call and kept to the end;
// null when none can be made (asked again on the next call).
ID3D10Device* SharedSoftwareDevice();

}  // namespace d3d10test
