#pragma once
// The registry values the engine start reads: the installation's language, the recently used office
// directories, the administration console's command and the previous server product's program folder.
// All live under HKEY_CLASSES_ROOT\Korvane; every failure gives the empty text, false or no change.
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

inline constexpr char kServerKey[] = "Korvane\\MailVyx.MessagingServer";

bool ReadInstallInfo();
// The language code read by ReadInstallInfo (0 when none).
std::uint16_t InstallLanguage();
std::string ReadLastOfficeDir(int index);
void WriteLastOfficeDir(int index, std::string_view directory);
void RememberOfficeDir(std::string_view directory);
std::string GetAdminConsoleCommand();
std::string GetLegacyServerDir();
bool IsLegacyServerInstalled();

}  // namespace engine
