#pragma once
// What the session code of the store takes from the store core and the rest of the store library:
// the trace, the error-report file name, the session identity and directories the core keeps, and
// the loaded configuration record. One place, so that the session code reads as the store's own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// Post-office types of the core.
inline constexpr std::uint8_t kMailTypeNet = 0;
inline constexpr std::uint8_t kMailTypeLan = 1;
inline constexpr std::uint8_t kMailTypeSm = 2;
inline constexpr std::uint8_t kMailTypeRm = 3;
inline constexpr std::uint8_t kMailTypeRmv = 4;

// Configuration record fields the session reads (the record as loaded; the rights word follows it).
namespace emi {
inline constexpr std::size_t kRecordSize = 13887;
inline constexpr std::size_t kOfficeDir = 0;        // string[255]
inline constexpr std::size_t kOfficeName = 1024;    // string[8]
inline constexpr std::size_t kOfficeFlags = 1042;   // word
inline constexpr std::size_t kRmUserName = 1141;    // string[30]
inline constexpr std::size_t kFixedSenderId = 1172; // string[8]
inline constexpr std::size_t kSystemListName = 1181;  // string[8]
inline constexpr std::size_t kRmParameter = 1190;   // 145 bytes
inline constexpr std::size_t kRmParameterSize = 145;
inline constexpr std::size_t kServerFlags = 1335;   // word
inline constexpr std::size_t kOfficeFullName = 1337;  // string[60], CP852
inline constexpr std::size_t kNovellCodePage = 10214;  // word
inline constexpr std::size_t kSupervisorId = 13876;  // 32-bit
inline constexpr std::size_t kRightsWord = 13887;    // 32-bit, behind the record in memory
inline constexpr std::uint16_t kFlagSupervisorById = 0x1000;
}  // namespace emi

void WriteTrace(std::string_view text);
void SetErrorFileName(std::string_view storePath);

std::uint8_t SessionMailType();
// Directories end with "\".
std::string SessionLaunchDir();
std::string SessionPostOfficeDir();
std::string SessionMailboxesDir();
std::string SessionSystemDir();
std::string SessionUserDir();
std::string SessionCodingKeyText();

}  // namespace store
