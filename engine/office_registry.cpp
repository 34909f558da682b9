/*
 * Reads and writes the server's values under HKEY_CLASSES_ROOT through the registry wrapper. The
 * language code is read once into file state and then served from it. The three recent office
 * directories rotate through RememberOfficeDir, which reads all three slots before writing any
 * back.
 */
#include "engine/office_registry.h"

#include "common/codepage.h"
#include "compat/win/fold.h"
#include "compat/win/registry.h"
#include "engine/engine_switches.h"

namespace engine {

namespace {
constexpr std::size_t kMaxCommand = 256;
// Stays 0 until ReadInstallInfo finds a code in range; a later failed read keeps the earlier code.
std::uint16_t language = 0;

// The key's unnamed value; a missing key or value gives the empty text.
std::string DefaultValue(std::string_view key) {
    return win::RegGetString(win::HKEY_CLASSES_ROOT, key, "").value_or(std::string());
}
}  // namespace

bool ReadInstallInfo() {
    const std::string text = DefaultValue(std::string(kServerKey) + "\\4.00\\Info\\Language");
    // A text that is no number gives -1, which the range check rejects, so language keeps its
    // value.
    int code = StrToIntDef(common::CutChars(text, 40), -1);
    if (code >= 0 && code <= 0xFFFF) language = static_cast<std::uint16_t>(code);
    // True in every case, whether or not a code was found.
    return true;
}

std::uint16_t InstallLanguage() { return language; }

std::string ReadLastOfficeDir(int index) {
    return win::RegGetString(win::HKEY_CLASSES_ROOT, kServerKey, "LastEmiDir" + std::to_string(index))
        .value_or(std::string());
}

void WriteLastOfficeDir(int index, std::string_view directory) {
    win::HKEY key = 0;
    // The key is created when missing; when that fails nothing is written.
    if (win::RegCreateKeyEx(win::HKEY_CLASSES_ROOT, kServerKey, &key) != win::ERROR_SUCCESS) return;
    win::RegSetString(key, "LastEmiDir" + std::to_string(index), directory);
    win::RegCloseKey(key);
}

void RememberOfficeDir(std::string_view directory) {
    std::string dir(directory);
    // Drops the closing backslash of a path longer than a drive root: "C:\Mail\" becomes
    // "C:\Mail", while "C:\" stays as it is.
    if (dir.size() > 3 && dir[1] == ':' && dir.back() == '\\') dir.pop_back();
    std::string old0 = ReadLastOfficeDir(0), old1 = ReadLastOfficeDir(1), old2 = ReadLastOfficeDir(2);
    const std::string upper = win::UpperCase(dir);
    // Case-insensitive rotation. With slots A, B, C, remembering D writes D, A, B; remembering B
    // writes B, A, C; remembering A leaves A, B, C.
    if (upper != win::UpperCase(old0)) {
        if (upper != win::UpperCase(old1)) old2 = old1;
        old1 = old0;
    }
    WriteLastOfficeDir(0, dir);
    // Empty slots are not written, so an empty text never overwrites a stored directory.
    if (!old1.empty()) WriteLastOfficeDir(1, old1);
    if (!old2.empty()) WriteLastOfficeDir(2, old2);
}

std::string GetAdminConsoleCommand() {
    return common::CutChars(DefaultValue("Korvane\\MailVyx.Administrator\\4.00\\Shell\\Open\\Command"), kMaxCommand);
}

std::string GetLegacyServerDir() {
    const std::string command = DefaultValue("Korvane\\MailVyx.InternetServer\\3.32\\Shell\\Open\\Command");
    // Keeps everything up to and including the last backslash: "C:\Srv\srv.exe" gives "C:\Srv\". A
    // command without one gives the empty text.
    auto cut = command.find_last_of('\\');
    return cut == std::string::npos ? std::string() : command.substr(0, cut + 1);
}

bool IsLegacyServerInstalled() {
    win::HKEY key = 0;
    // Only the key's presence counts; it is closed again at once.
    if (win::RegOpenKeyEx(win::HKEY_CLASSES_ROOT, "Korvane\\MailVyx.InternetServer", &key) != win::ERROR_SUCCESS) {
        return false;
    }
    win::RegCloseKey(key);
    return true;
}

}  // namespace engine
