#pragma once
// The session the core keeps for its process: who is logged in, the post office's directories and
// the loaded configuration record. One object per process; wmResetLibraryState returns it to the
// state of a freshly loaded library.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wmcore {

// Post-office types as the core reports them.
enum MailType : std::uint8_t { kMailNet = 0, kMailLan = 1, kMailSm = 2, kMailRm = 3, kMailRmv = 4 };

// A stored path made usable on this computer: "/" becomes "\", blanks around it go, and a NetWare
// form "SERVER/VOLUME:DIR\SUB" becomes the UNC path "\\SERVER\VOLUME\DIR\SUB". POSIX paths of this
// computer stay as they are.
std::string wmTranslatePath(std::string_view path);
// A post-office directory in the form the core keeps: translated, with a trailing separator.
std::string wmNormalizeDir(std::string_view path);
// Remembers a file or directory name for the next error report.
void wmSetErrorFileName(std::string_view name);
std::string LastErrorFileName();

std::uint8_t wmGetMailType();
// The type of the office whose configuration is loaded or about to be written (set-up and tests).
void SetMailType(std::uint8_t type);
std::string wmGetUserName();
void wmSetUserName(std::string_view name);  // at most 30 characters
std::string wmGetUserFullName();
void wmSetUserFullName(std::string_view name);  // at most 127 characters
std::uint32_t wmGetUserId();
void wmSetUserId(std::uint32_t id);
std::string wmGetUserDir();
void wmSetUserDir(std::string_view path);
std::string wmGetRMSessionText();
void wmSetRMParameter(std::string_view text);

// The configuration directory of the session (configuration and user-list files).
std::string wmGetLaunchDir();
// Sets the post office's configuration directory (normalised first).
void wmSetOfficeDir(std::string_view path);
// Directories named by the loaded configuration record, normalised; empty without a record.
std::string wmGetSystemDir();      // communication servers' (gateway) directory, offset 768
std::string wmGetPostOfficeDir();  // offset 0
std::string wmGetMailboxesDir();   // offset 256
std::string wmGetArchiveDir();     // offset 512
// A second archive directory whose periods continue those of wmGetArchiveDir. The record has no
// field for it: only the session names one (set-up and tests), normalised; empty when none is set.
std::string wmGetArchiveDir2();
void SetArchiveDir2(std::string_view path);
// Change the loaded record's directory fields (normalised first); nothing without a record.
void wmSetSystemDir(std::string_view path);
void wmSetPostOfficeDir(std::string_view path);
void wmSetMailboxesDir(std::string_view path);
std::string wmGetTTXDir();         // empty: the core keeps no teletext directory of its own
void SetTTXDir(std::string_view path);
// The queue directory (system directory + VYSTUPNI, ODSTAVEN, or PRACKOM for the work queue) that
// holds the message of `envelope` (430 bytes); empty when it is in none of them.
std::string wmGetQueueDir(const std::uint8_t* envelope, bool workQueue);
std::string wmGetCoreText(std::uint8_t number);
void SetCoreText(std::uint8_t number, std::string_view text);

// The session user is the office's supervisor: id 1, or the id at record offset 13876 when flag
// 0x1000 of offset 1042 is set.
bool wmIsSupervisor();
// Whether the core archives messages itself (off until the core's archive is in use).
bool wmArchivingAvailable();
void SetArchivingAvailable(bool available);
bool wmUsesUUEncode();
void SetUsesUUEncode(bool uses);

// Back to the state of a freshly loaded library: no user, no directories, no record.
void wmResetLibraryState(int reserved = 0);

}  // namespace wmcore
