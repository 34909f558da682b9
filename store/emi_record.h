#pragma once
// The post office's configuration record (TEMIRecord, 13887 bytes) as the store reads it in the
// session: offsets of the fields the store uses, the post-office type names and the mail-rights bits.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace store {

inline constexpr std::size_t kEmiRecordSize = 13887;
inline constexpr std::size_t kEmiRightsWordOffset = 13887;  // the session rights word after the record

namespace emi {
inline constexpr std::size_t kPostOfficeDir = 0;
inline constexpr std::size_t kMailboxDir = 256;
inline constexpr std::size_t kArchiveDir = 512;
inline constexpr std::size_t kGateDir = 768;
inline constexpr std::size_t kOfficeName = 1024;
inline constexpr std::size_t kCodingString = 1033;
inline constexpr std::size_t kOfficeFlags = 1042;
inline constexpr std::size_t kArchiveLocal = 1044;
inline constexpr std::size_t kArchiveSent = 1048;
inline constexpr std::size_t kArchiveFax = 1052;
inline constexpr std::size_t kArchiveReceived = 1054;
inline constexpr std::size_t kCountryCode = 1064;
inline constexpr std::size_t kAreaCode = 1073;
inline constexpr std::size_t kOutsideLinePrefix = 1082;
inline constexpr std::size_t kInternationalPrefix = 1091;
inline constexpr std::size_t kFaxRoutingOffice = 1100;
inline constexpr std::size_t kX400RoutingOffice = 1109;
inline constexpr std::size_t kMhsRoutingOffice = 1118;
inline constexpr std::size_t kZModemRoutingOffice = 1127;
inline constexpr std::size_t kConfiguredUserName = 1141;
inline constexpr std::size_t kFixedSenderId = 1172;
inline constexpr std::size_t kOwnUserList = 1181;
inline constexpr std::size_t kRmParameterBlock = 1190;
inline constexpr std::size_t kRmParameterBlockSize = 145;
inline constexpr std::size_t kServiceFlags = 1335;
inline constexpr std::size_t kOfficeFullName = 1337;
inline constexpr std::size_t kConnectionBlocks = 1398;
inline constexpr std::size_t kConnectionBlockSize = 956;
inline constexpr std::size_t kPhoneNumbers = 9046;
inline constexpr std::size_t kPhoneExtensions = 9310;
inline constexpr std::size_t kX400InDir = 9446;
inline constexpr std::size_t kX400OutDir = 9702;
inline constexpr std::size_t kNetWareCharset = 10214;
inline constexpr std::size_t kMessageCodingType = 10225;
inline constexpr std::size_t kOwnX400Address = 10227;
inline constexpr std::size_t kX400MtaName = 13304;
inline constexpr std::size_t kExtensionCodingString = 13643;
inline constexpr std::size_t kCodedFileKeyText = 13652;
inline constexpr std::size_t kArchiveRegisteredOnly = 13757;
inline constexpr std::size_t kFaxCodingType = 13761;
inline constexpr std::size_t kSetupOption = 13762;
inline constexpr std::size_t kInternetRoutingOffice = 13763;
inline constexpr std::size_t kDefaultRights = 13861;
inline constexpr std::size_t kVersionMarker = 13863;
inline constexpr std::size_t kDefaultPostBoxRights = 13865;
inline constexpr std::size_t kSupervisorId = 13876;
inline constexpr std::uint16_t kVersion4Marker = 8756;
}  // namespace emi

// Mail rights, CMailRights.
enum MailRights : std::uint16_t {
    pvMailAdministrator = 0x0001,
    pvEditPublicLists = 0x0002,
    pvCommViaModem = 0x0004,
    pvX25Communication = 0x0008,
    pvX400Communication = 0x0010,
    pvFaxCommunication = 0x0020,
    pvCommWithAnotherServer = 0x0040,
    pvSortingUnsortedMail = 0x0080,
    pvCreatingAreasOnBB = 0x0100,
    pvProxy = 0x0200,
    pvCheckingMailboxes = 0x0400,
    pvQueueManagement = 0x0800,
    pvHiPriority = 0x1000,
    pvSMTPCommunication = 0x2000,
    pvGVyxInfo = 0x4000,
};

// "NET", "LAN", "SM ", "RM ", "RMV" for the core's types 0 to 4; "" for others.
std::string MailTypeName(std::uint8_t type);

// The session's record (13887 bytes and the rights word), or an empty span without a session.
std::span<std::uint8_t> SessionRecord();
// The session rights word (0 without a session).
std::uint32_t SessionRights();

}  // namespace store
