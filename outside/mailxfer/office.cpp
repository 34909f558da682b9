/*
 * Keeps the office's open flag, directory, notification window and message, INI names and test
 * overrides in the shared library state, each access under State().mu. OpenMailOffice checks the
 * office file and fills that state, and later calls such as OfficeWindow and OfficeDomain read it.
 * RequestMailTransferStop marks the caller's stop record done at once or, while a test holds it,
 * parks a pointer to it until control::FinishMailTransferStop.
 */
#include "outside/mailxfer/office.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "compat/win/paths.h"
#include "outside/mailxfer/queues.h"
#include "outside/mailxfer/servers.h"
#include "outside/mailxfer/state.h"

namespace mailxfer {
namespace fs = std::filesystem;
namespace {

// Gives the office folder's name, which GetOfficeName uses when no name was set; the trailing
// separator is removed first.
std::string FolderName(std::string_view dir) { return win::ExtractFileName(win::ExcludeTrailingBackslash(dir)); }

}  // namespace

void SetDezUveder() {
    Record("SetDezUveder");
    std::lock_guard lock(State().mu);
    State().dezUveder = true;
}

int OpenMailOffice(std::string_view officeDir, WindowHandle window, std::uintptr_t instance, std::uint32_t message) {
    Record("OpenMailOffice", officeDir, window, instance, message);
    int result = kOfficeOk;
    // A result from TakeResult replaces the file check, so a test can make the open succeed or
    // fail without an office file.
    if (auto forced = TakeResult("OpenMailOffice")) {
        result = static_cast<int>(*forced);
    } else {
        // Opening the file is the whole check; its contents are not read.
        std::ifstream emi(win::NativePath(win::IncludeTrailingBackslash(officeDir) + "mvyx.emi"), std::ios::binary);
        if (!emi) result = kOfficeUnreadable;
    }
    std::lock_guard lock(State().mu);
    LibraryState& s = State();
    // A failed open returns before any state changes, so an office that was already open keeps its
    // directory, window and message.
    if (result != kOfficeOk) return result;
    s.officeOpen = true;
    s.officeDir = std::string(officeDir);
    s.window = window;
    s.message = message;
    // An explicitly set statistics directory wins; otherwise statistics go to STAT under the
    // office directory.
    if (!s.statDirExplicit) s.statDir = win::NativePath(win::IncludeTrailingBackslash(officeDir) + "STAT");
    return result;
}

void CloseMailOffice() {
    Record("CloseMailOffice");
    StopAllServers();
    std::lock_guard lock(State().mu);
    State().officeOpen = false;
}

std::string GetOfficeName() {
    Record("GetOfficeName");
    std::lock_guard lock(State().mu);
    const LibraryState& s = State();
    // A name set through control::SetOfficeName is returned even while no office is open;
    // otherwise a closed office has an empty name.
    if (s.officeNameSet) return s.officeName;
    return s.officeOpen ? FolderName(s.officeDir) : std::string();
}

std::vector<OfficeUser> GetOfficeUserList() {
    Record("GetOfficeUserList");
    std::lock_guard lock(State().mu);
    // A closed office reports no users even when control::SetOfficeUsers filled the list.
    return State().officeOpen ? State().users : std::vector<OfficeUser>{};
}

void FreeOfficeUserList(std::vector<OfficeUser>& list) {
    Record("FreeOfficeUserList", list.size());
    list.clear();
}

void RequestMailTransferStop(MailTransferStop& stop) {
    Record("RequestMailTransferStop");
    // EndAllActivity posts log texts through OfficeWindow, which takes State().mu itself, so it
    // runs before the lock here.
    StopAllServers();
    EndAllActivity();
    std::lock_guard lock(State().mu);
    if (State().holdStop) {
        // Only one record is parked; a second request while held replaces the first.
        State().pendingStop = &stop;
        return;
    }
    stop.Done.store(1);
}

std::string HostName() {
    char buf[256] = {};
    // One byte is kept back so the name stays NUL-terminated even when it is cut short; if the
    // call fails, "localhost" is used.
    if (::gethostname(buf, sizeof buf - 1) != 0) return "localhost";
    return buf;
}

void SetININame(std::string_view path) {
    Record("SetININame", path);
    std::lock_guard lock(State().mu);
    State().iniName = std::string(path);
}

void SetINIPath(std::string_view dir) {
    Record("SetINIPath", dir);
    std::lock_guard lock(State().mu);
    State().iniPath = std::string(dir);
}

std::string GetININame() {
    std::lock_guard lock(State().mu);
    return State().iniName;
}

std::string GetINIPath() {
    std::lock_guard lock(State().mu);
    return State().iniPath;
}

WindowHandle OfficeWindow() {
    std::lock_guard lock(State().mu);
    return State().officeOpen ? State().window : 0;
}

std::uint32_t OfficeMessage() {
    std::lock_guard lock(State().mu);
    return State().officeOpen ? State().message : 0;
}

bool OfficeOpen() {
    std::lock_guard lock(State().mu);
    return State().officeOpen;
}

std::string OfficeDomain() {
    {
        std::lock_guard lock(State().mu);
        // With no office open the domain is empty, and StartSMTPServer and SSLSMTPStart then
        // return kServerNoDomain.
        if (!State().officeOpen) return {};
        if (State().officeDomainSet) return State().officeDomain;
    }
    return HostName();
}

namespace control {

void SetOfficeName(std::string name) {
    std::lock_guard lock(State().mu);
    State().officeName = std::move(name);
    State().officeNameSet = true;
}

void SetOfficeDomain(std::string domain) {
    std::lock_guard lock(State().mu);
    State().officeDomain = std::move(domain);
    State().officeDomainSet = true;
}

void SetOfficeUsers(std::vector<OfficeUser> users) {
    std::lock_guard lock(State().mu);
    State().users = std::move(users);
}

void HoldMailTransferStop(bool hold) {
    std::lock_guard lock(State().mu);
    State().holdStop = hold;
}

void FinishMailTransferStop() {
    std::lock_guard lock(State().mu);
    // Sets Done only when a stop was parked; the hold flag is left as it is.
    if (State().pendingStop) State().pendingStop->Done.store(1);
    State().pendingStop = nullptr;
}

}  // namespace control
}  // namespace mailxfer
