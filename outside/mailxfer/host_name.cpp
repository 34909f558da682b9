/*
 * Holds an optional host name under a mutex; control::SetHostName sets it, and HostNameOverride
 * returns a copy, which is nullopt while nothing is set.
 */
#include "outside/mailxfer/host_name.h"

#include <mutex>

namespace mailxfer {

namespace {
struct Override {
    std::mutex mu;
    std::optional<std::string> name;
};
Override& O() {
    static Override o;
    return o;
}
}  // namespace

std::optional<std::string> HostNameOverride() {
    std::lock_guard lock(O().mu);
    return O().name;
}

namespace control {
void SetHostName(std::optional<std::string> name) {
    std::lock_guard lock(O().mu);
    O().name = std::move(name);
}
}  // namespace control

}  // namespace mailxfer
