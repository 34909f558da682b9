#pragma once
// The server's values in the registry, under the maker's key in HKEY_CLASSES_ROOT: the last mail-office
// folders, the main window's place, contact texts of the outside fax service, the installation's
// language, the administration console's command and the traces of the previous server product.
// Every registry failure gives the empty text, false or no change; nothing is reported.
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

inline constexpr char kServerKey[] = "Korvane\\MailVyx.MessagingServer";
inline constexpr char kSettingsKey[] = "Korvane\\MailVyx.MessagingServer\\Settings";
inline constexpr char kContactKey[] = "Korvane\\MailVyx.MessagingServer\\4.00\\Info\\Contact";
inline constexpr char kLanguageKey[] = "Korvane\\MailVyx.MessagingServer\\4.00\\Info\\Language";
inline constexpr char kAdminConsoleKey[] = "Korvane\\MailVyx.Administrator\\4.00\\Shell\\Open\\Command";
inline constexpr char kLegacyServerKey[] = "Korvane\\MailVyx.InternetServer";
inline constexpr char kLegacyCommandKey[] = "Korvane\\MailVyx.InternetServer\\3.32\\Shell\\Open\\Command";

void WriteLastOfficeDir(int index, std::string_view directory);
std::string ReadLastOfficeDir(int index);
// Puts a folder at the head of the three most recent ones.
void RememberOfficeDir(std::string_view directory);

void SaveWindowPlacement(int top, int left, int height, int width);
bool LoadWindowPlacement(int& top, int& left, int& height, int& width);

// The Contact key is opened, never created.
std::string ReadContactValue(std::string_view name);
bool WriteContactValue(std::string_view name, std::string_view text);

// Reads the installation's language code; always true.
bool ReadInstallInfo();
// The language code read last (0 when none).
std::uint16_t InstallLanguage();

std::string GetAdminConsoleCommand();
// The previous product's folder with a trailing backslash, from its command line; "" when unknown.
std::string GetLegacyServerDir();
bool IsLegacyServerInstalled();

}  // namespace engine
