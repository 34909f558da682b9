/*
 * Maps drive C: to its folder under the data root.
 */
#include "service/platform_paths.h"

#include "compat/win/paths.h"

namespace service {

std::filesystem::path DriveCRoot() { return win::DriveFolder('c'); }

}  // namespace service
