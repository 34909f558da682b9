#pragma once
// This library's notifications to the caller's window and its test control surface.
#include "outside/support/stand_in.h"

namespace webinicfg {
MAILVYX_OUTSIDE_STAND_IN()
}  // namespace webinicfg
