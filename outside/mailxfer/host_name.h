#pragma once
// A host name that tests put in place of the machine's own, so that a machine "without a name" can be
// shown; HostName() answers it while set.
#include <optional>
#include <string>

namespace mailxfer {

std::optional<std::string> HostNameOverride();

namespace control {
// nullopt returns to the machine's name; "" makes HostName() answer an empty name.
void SetHostName(std::optional<std::string> name);
}  // namespace control

}  // namespace mailxfer
