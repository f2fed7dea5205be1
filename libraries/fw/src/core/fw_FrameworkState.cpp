#include "fw_Framework.h"

fw_Framework* gFramework = nullptr;

fw_FrameworkState fw_Framework::sState;

std::string fw_Framework::MakeFinalMarkerPath() {
    return ".final";
}
