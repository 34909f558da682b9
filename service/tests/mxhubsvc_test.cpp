/*
 * Tests the service library's exported entry points: the engine table it carries by default, what
 * each export does when that table is empty, and how calls are forwarded to an installed engine,
 * both directly and through ordinal lookup. The test engine below appends each call to g_calls.
 * EntriesReset puts the library's own table back when it goes out of scope, so later tests see the
 * default again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/engine_entries.h"
#include "service/event_texts.h"
#include "service/service_engine.h"

namespace service {
namespace {

// Shared by the whole file. Only the forwarding test's engine appends to it, so that test can
// expect the exact list.
std::vector<std::string> g_calls;

std::int32_t EngineInit(win::HWND window, HINSTANCE, std::int32_t argc, char** argv) {
    // argv[argc - 1] is the last argument. With window 42, argc 2 and argv {"mxhubldr", "-CN:x"}
    // this records "init 42 2 -CN:x".
    g_calls.push_back("init " + std::to_string(window) + " " + std::to_string(argc) + " " + argv[argc - 1]);
    return kStartNoSuchConfig;
}
std::int32_t EngineTick() {
    g_calls.push_back("tick");
    return 7;
}
win::BOOL EngineMessage(win::UINT msg, win::WPARAM, win::LPARAM) {
    g_calls.push_back("msg " + std::to_string(msg));
    // Returns 5 rather than 1 for message 1124, yet the export is expected to give win::TRUE.
    return msg == 1124 ? 5 : 0;
}
// Throws instead of recording, so g_calls shows no "done". The ordinal-4 call in the test must
// still return normally.
void EngineDone() { throw std::runtime_error("must not leave the export"); }

// Puts the library's own engine back.
struct EntriesReset {
    ~EntriesReset() { SetEngineEntries(ServiceEngineEntries()); }
};

TEST(ServiceLibrary, CarriesTheEngine) {
    auto e = GetEngineEntries();
    EXPECT_EQ(e.serviceInit, &EngineServiceInit);
    EXPECT_EQ(e.serviceOnTimer, &EngineServiceOnTimer);
    EXPECT_EQ(e.processMessages, &EngineServiceMessages);
    EXPECT_EQ(e.serviceDone, &EngineServiceDone);
}

// With an empty table, the start returns kStartNotInstalled, the tick returns 0, messages are not
// handled and ServiceDone simply returns.
TEST(ServiceLibrary, WithoutAnEngineTheStartFailsHonestly) {
    EntriesReset reset;
    SetEngineEntries({});
    char prog[] = "mxhubldr";
    char* argv[] = {prog, nullptr};
    EXPECT_EQ(ServiceInit(1, nullptr, 1, argv), kStartNotInstalled);
    EXPECT_EQ(RenderEvent(static_cast<std::uint32_t>(kStartNotInstalled), std::nullopt),
              "Program není korektně nainstalován.");
    EXPECT_EQ(ServiceOnTimer(), 0);
    EXPECT_EQ(ProcessMessages(1124, 0, 0), win::FALSE);
    ServiceDone();
}

TEST(ServiceLibrary, ForwardsToTheEngineAndByOrdinal) {
    EntriesReset reset;
    SetEngineEntries({&EngineInit, &EngineTick, &EngineMessage, &EngineDone});
    char prog[] = "mxhubldr", arg[] = "-CN:x";
    char* argv[] = {prog, arg, nullptr};
    auto init = reinterpret_cast<ServiceInitFn>(MxhubsvcEntryByOrdinal(1));
    ASSERT_EQ(init, &::ServiceInit);
    EXPECT_EQ(init(42, nullptr, 2, argv), kStartNoSuchConfig);
    // EngineTick returns 7, but the export's result is 0.
    EXPECT_EQ(reinterpret_cast<ServiceOnTimerFn>(MxhubsvcEntryByOrdinal(2))(), 0);  // always 0
    EXPECT_EQ(reinterpret_cast<ProcessMessagesFn>(MxhubsvcEntryByOrdinal(3))(1124, 0, 0), win::TRUE);
    reinterpret_cast<ServiceDoneFn>(MxhubsvcEntryByOrdinal(4))();  // the engine's exception stays inside
    // Only ordinals 1 to 4 resolve. Both 0 and 5 give null.
    EXPECT_EQ(MxhubsvcEntryByOrdinal(0), nullptr);
    EXPECT_EQ(MxhubsvcEntryByOrdinal(5), nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"init 42 2 -CN:x", "tick", "msg 1124"}));
    auto lib = LibraryEntryPoints();
    EXPECT_EQ(lib.serviceDone, &::ServiceDone);
}

}  // namespace
}  // namespace service
