#pragma once
// A user's own files in the mailbox directory: the local configuration MVYX.LEK (306 bytes of client
// permissions and personal settings), the two sending defaults of the binary MVYX.INI, and the
// installation of a fax signature into MVYX.PDP. Readers never fail: a missing or damaged file gives
// the defaults. Directories are store paths ending with "\".
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace store {

inline constexpr std::size_t kLocalConfigSize = 306;
using LocalConfiguration = std::array<std::uint8_t, kLocalConfigSize>;

// Offsets of the fields the store and its callers interpret.
namespace lek {
inline constexpr std::size_t kMarker = 0;         // word, 16
inline constexpr std::size_t kTitleFont = 2;      // string[20]
inline constexpr std::size_t kTextFont = 23;      // string[20]
inline constexpr std::size_t kCount = 44;         // word: low 15 bits at most 9999, bit 15 a flag
inline constexpr std::size_t kRemoteAccess = 46;  // word
inline constexpr std::size_t kNotices = 50;       // word
inline constexpr std::size_t kOwnFax = 52;        // string[20]
inline constexpr std::size_t kOwnPhone = 73;      // string[20]
inline constexpr std::size_t kTitleLanguage = 94; // word
inline constexpr std::size_t kSenderText = 98;    // string[60]
inline constexpr std::size_t kRemoteProgram = 159;  // string[79]
inline constexpr std::size_t kMime = 239;         // 5 bytes: format byte, split size word, charset word
inline constexpr std::size_t kMimeSize = 5;
inline constexpr std::size_t kMimeCharset = 242;  // word
inline constexpr std::size_t kPop3 = 244;         // word
inline constexpr std::size_t kWord246 = 246;      // word, 3
inline constexpr std::size_t kTnef = 248;         // word
inline constexpr std::size_t kAccess = 250;       // word
}  // namespace lek

// The permission bits of the record as the administration shows them: one flag set.
enum CLocalConfig : std::uint16_t {
    LCCanRead = 0x0001,
    LCCanSend = 0x0002,
    LCOnlyPassword = 0x0004,
    LCCanChangePassword = 0x0008,
    LCCanDelete = 0x0010,
    LCCanDeactiveMessage = 0x0020,
    LCPOP3CanRead = 0x0040,
    LCPOP3LocalInetName = 0x0080,
    LCOnlyServerAccess = 0x0100,
    LCNewClient = 0x0200,
    LCVoiceEnabled = 0x0400,
    LCRemoteUserNotExists = 0x0800,
};
std::uint16_t LocalConfigFlags(const LocalConfiguration& record);
// Sets the bits the flag set covers and leaves every other bit of the record as it was.
void SetLocalConfigFlags(LocalConfiguration& record, std::uint16_t flags);

LocalConfiguration DefaultLocalConfiguration();
// MVYX.LEK of a mailbox directory; the defaults when it is missing, unreadable or short.
LocalConfiguration ReadLocalConfigurationIn(std::string_view mailDir);
// Replaces MVYX.LEK of a mailbox directory; true when the whole record was written.
bool WriteLocalConfigurationIn(std::string_view mailDir, const LocalConfiguration& record);

// Sending defaults of the user's MVYX.INI.
struct SendDefaults {
    std::uint16_t first = 2;
    std::uint16_t second = 0;
};
SendDefaults ReadSendDefaultsIn(std::string_view mailDir);

// The signature file may be at most this big, and so may the fax data made of it.
inline constexpr std::size_t kMaxSignatureBytes = 64000;
inline constexpr std::size_t kSignatureHeaderSize = 19;
inline constexpr std::size_t kSignatureCheckOffset = 10;

// Installs a fax signature picture into MVYX.PDP of a mailbox directory. Paths are store paths, the
// password UTF-8. Answers a store result code.
int InstallFaxSignatureIn(std::string_view mailDir, std::string_view signatureFile, std::string_view password);

// Turns a picture or document into a store fax file (source, target; store paths); answers 0 on
// success. Set by the fax conversion; until then every picture but a store fax file is refused.
using SignatureFaxConverter = std::function<int(const std::string& source, const std::string& faxFile)>;
void SetSignatureFaxConverter(SignatureFaxConverter converter);

// The session user's files (the session's mailbox directory) and any user's MVYX.LEK by identifier.
// The out-record is a block of the library heap that the caller gives back with FreeUserLocalConfig.
bool DoGetUserLocalConfiguration(std::uint8_t** record);
bool ReadUserLocalConfigurationById(LocalConfiguration& record, std::string_view userId);
bool DoSetUserLocalConfiguration(const std::uint8_t* record);
void FreeUserLocalConfig(std::uint8_t** record);
SendDefaults ReadUserSendDefaults();
int InstallFaxSignature(std::string_view signatureFile, std::string_view password);

}  // namespace store
