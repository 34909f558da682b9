#pragma once
// The gateway core: its run on a thread of the caller's, its configurations, devices, queues and
// statistics. One header for the engine; the modules' own headers say what each promises.
#include "outside/gwcore/config.h"
#include "outside/gwcore/core.h"
#include "outside/gwcore/devices.h"
#include "outside/gwcore/fax_log.h"
#include "outside/gwcore/queue_stats.h"
#include "outside/gwcore/stand_in.h"

namespace gwcore {
// Ends an active run and puts every table back to the state of a freshly loaded library.
void ResetLibrary();
}  // namespace gwcore
