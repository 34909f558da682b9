#pragma once
// Test support: a post office on disk, made through the writers the system itself uses (the
// configuration save, the office-record and Internet-record writers), and opened in the core the way
// a session's first phase opens it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "outside/wmcore/user_lists.h"

namespace storetest {

struct OfficeOptions {
    std::uint8_t mailType = 1;  // wmcore::kMailLan
    std::string name = "POSTA1";
    std::string fullName = "Testovací pošta";
    std::string codingString = "KOD12345";
    std::string keyText = "klíč souborů";
    std::uint16_t messageCodingType = 0;
    std::uint16_t defaultRights = 0;
    std::uint16_t officeFlags = 0;
};

class OfficeFixture {
public:
    // A new record as set-up fills it for an office whose configuration directory is `base`: the four
    // directories below it, names, coding string, archiving 1, fax coding 255, the version marker.
    static std::vector<std::uint8_t> NewRecord(const std::filesystem::path& base, const OfficeOptions& options);
    // Makes the directories and saves MVYX.EMI/MVYX.EMY through the configuration save. 0 or the save's code.
    static int Create(const std::filesystem::path& base, const OfficeOptions& options = {});
    // Writes the rights entries behind the record, as the administration's rights writer does.
    static bool SetRights(const std::filesystem::path& base, const std::vector<std::pair<std::uint32_t, std::uint16_t>>& rights);
    // Opens the office in the core: configuration directory, record loaded, and the session user.
    static int Open(const std::filesystem::path& base, std::uint32_t userId = 1, const std::string& userName = "SUPERVISOR");
    // "<name>.GOU" in the gateway directory with the connection type and full name.
    static int WriteOfficeRecord(const std::string& name, std::uint16_t connectionType, const std::string& fullName);
    // MVYX.INT with the Internet domain.
    static int WriteInternetDomain(const std::string& domain);
    // MVYX.E3I (or another name) with its identifying text and a 256-byte block.
    static void WriteE3I(const std::filesystem::path& base, const std::string& text, const std::string& fileName = "MVYX.E3I");
    // Users of the account list, each with a mail directory and, when given, its own password (stored
    // as the administration stores it). False when a file could not be written.
    static bool AddUsers(const std::filesystem::path& base, const std::vector<wmcore::Account>& users,
                         const std::vector<std::string>& passwords);
    // Back to a freshly loaded core.
    static void Reset();
};

}  // namespace storetest
