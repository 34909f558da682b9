#include "outside/gwcore/gwcore.h"

namespace gwcore {

void ResetLibrary() {
    ResetCore();
    ResetDevices();
    ResetQueueStats();
    SetDebugLevel(0);
    ResetStandIn();
}

}  // namespace gwcore
