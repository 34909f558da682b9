#pragma once
// Where the loader's machine-wide places live under the data root.
#include <filesystem>

namespace service {

// The folder that stands for the root of drive C:.
std::filesystem::path DriveCRoot();

}  // namespace service
