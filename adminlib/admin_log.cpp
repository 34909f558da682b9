/*
 * Keeps one process-wide trace state: an optional sink and the file switch, both read and written
 * under a mutex in a singleton that is never freed. LoadAdminLog fixes the switch from whether the
 * file exists at that moment. Trace sends each line to the sink when one is set, and otherwise
 * appends it to the file when the switch is on.
 */
#include "adminlib/admin_log.h"

#include <filesystem>
#include <mutex>
#include <string>

#include "common/atomic_file.h"
#include "common/record.h"
#include "outside/wmcore/paths.h"

namespace adminlib {
namespace {

struct LogState {
    std::mutex mu;
    TraceSink sink;
    bool enabled = false;
};

LogState& State() {
    static LogState* s = new LogState;
    return *s;
}

}  // namespace

void SetTraceSink(TraceSink sink) {
    std::lock_guard lock(State().mu);
    State().sink = std::move(sink);
}

void LoadAdminLog() {
    {
        std::lock_guard lock(State().mu);
        std::error_code ec;
        State().enabled = std::filesystem::is_regular_file(wmcore::HostPath("C:\\MAILVYX.ERR"), ec);
    }
    Trace("**************** START ******************");
}

void Trace(std::string_view text) {
    TraceSink sink;
    bool enabled;
    {
        // Sink and switch are copied under the lock and used after it is released, so a sink may
        // call Trace or SetTraceSink itself without deadlocking on the non-recursive mutex.
        std::lock_guard lock(State().mu);
        sink = State().sink;
        enabled = State().enabled;
    }
    if (sink) {
        sink(text);
        return;
    }
    if (!enabled) return;
    (void)common::AppendFile(wmcore::HostPath("C:\\MAILVYX.ERR"),
                             common::EncodeText(text, common::CodePage::kCp1250) + "\r\n");
}

// Example: "Found: " with true traces "Found: True".
void TraceBool(std::string_view text, bool value) { Trace(std::string(text) + (value ? "True" : "False")); }

}  // namespace adminlib
