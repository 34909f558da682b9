/*
 * Keeps the process-wide count of live server objects and the hook that runs when that count falls
 * to zero, and maps result codes to text. Each Increment is to be matched by one Decrement, and
 * only the Decrement that takes the count from 1 to 0 runs the hook. The mutex guards only the
 * hook's replacement: the hook is copied out and run without the lock.
 */
#include <cstdio>
#include <mutex>

#include "compat/com/unknown.h"

namespace com {

// Codes not listed fall to the hex form, so 0x80070002 gives "0x80070002". The 16-byte buffer
// holds "0x", 8 digits and the terminator.
std::string ResultText(HRESULT hr) {
    switch (hr) {
        case S_OK: return "Success";
        case S_FALSE: return "False";
        case E_NOTIMPL: return "Not implemented";
        case E_NOINTERFACE: return "No such interface supported";
        case E_POINTER: return "Invalid pointer";
        case E_FAIL: return "Unspecified error";
        case E_UNEXPECTED: return "Catastrophic failure";
        case E_ACCESSDENIED: return "Access is denied";
        case E_OUTOFMEMORY: return "Out of memory";
        case E_INVALIDARG: return "The parameter is incorrect";
        case DISP_E_MEMBERNOTFOUND: return "Member not found";
        case DISP_E_TYPEMISMATCH: return "Type mismatch";
        case DISP_E_UNKNOWNNAME: return "Unknown name";
        case DISP_E_EXCEPTION: return "Exception occurred";
        case DISP_E_OVERFLOW: return "Overflow";
        case DISP_E_BADINDEX: return "Invalid index";
        case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters";
        case CLASS_E_CLASSNOTAVAILABLE: return "Class not available";
        case REGDB_E_CLASSNOTREG: return "Class not registered";
        case CO_E_SERVER_EXEC_FAILURE: return "Server execution failed";
        case RPC_E_DISCONNECTED: return "The object invoked has disconnected from its clients";
        case RPC_E_INVALID_DATA: return "Invalid data received";
        case RPC_S_SERVER_UNAVAILABLE: return "The RPC server is unavailable";
        default: {
            char buf[16];
            std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
            return buf;
        }
    }
}

namespace lifetime {
namespace {

std::mutex hookMutex;
std::function<void()> lastReleaseHook;
// The count is atomic so it can be changed from any thread without taking hookMutex.
std::atomic<int64_t> objectCount{0};

}  // namespace

int64_t ObjectCount() { return objectCount.load(); }

void SetLastReleaseHook(std::function<void()> hook) {
    std::lock_guard lock(hookMutex);
    lastReleaseHook = std::move(hook);
}

void Increment() { objectCount.fetch_add(1); }

void Decrement() {
    // fetch_sub returns the value before the subtraction, so only the call that goes from 1 to 0
    // reaches the hook, and every other call returns here.
    if (objectCount.fetch_sub(1) != 1) return;
    // The hook is copied under the lock and called outside it. A hook that calls
    // SetLastReleaseHook therefore does not block on hookMutex.
    std::function<void()> hook;
    {
        std::lock_guard lock(hookMutex);
        hook = lastReleaseHook;
    }
    if (hook) hook();
}

}  // namespace lifetime
}  // namespace com
