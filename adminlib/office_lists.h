#pragma once
// The counterpart offices this office knows (the files "<office>.GIN", ".GOU", ".GID", ".SEV", ".GUS"
// and the address list ".SMM" of the gateway directory), and for each office the table "<office>.GUS"
// of local users who may use it. Lists are kept head first, as entries are put at their head.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace adminlib {

inline constexpr int kErrWriteOfficeUsers = 607;
inline constexpr std::uint16_t kNoConnectionType = 255;

// Flags of an office in the list of known offices: which of its files exist.
enum OfficeFileFlag : std::uint16_t {
    kHasGIN = 1,
    kHasGOU = 2,
    kHasGID = 4,
    kHasSEV = 8,
    kHasGUS = 16,
    kHasAddressList = 32,
};

struct SmallPORec {
    std::string name;      // upper case, at most 8
    std::string fullName;  // empty: none
    std::uint16_t flags = 0;
    std::uint16_t connectionType = kNoConnectionType;
    bool changed = false;
};
using SmallPOList = std::vector<SmallPORec>;

// The connection kinds (bit mask) of a connection type; 0 for unknown types.
std::uint16_t Spoj2XSpoj(int connectionType);

// Receives the progress texts of the scans ("Nalezeno 5 úřadů..."); none by default.
void SetStatusCallback(std::function<void(std::string_view)> callback);

int DoAddPOToSmallPoList(std::string_view name, std::string_view fullName, std::uint16_t connectionType,
                         SmallPOList& list, bool changed, std::uint16_t flags);
void DoDisposeSmallPOList(SmallPOList& list);
// One pass over the files "*<extension>" of the gateway directory (see the list's rules).
int NactiUradyDlePripony(std::string_view extension, SmallPOList& list, bool mark,
                         std::uint16_t connectionMask, std::uint16_t flagBits);
int DoGetADMPOList(SmallPOList& list, std::uint16_t connectionMask);
int GetADMPOList(SmallPOList& list);
// The offices with flags 1 where the user may use them.
int DoGetUserPOList(SmallPOList& list, std::uint16_t options, std::string_view userId);
// Stores the access of every changed entry in its office's user table; 0 or 607.
int DoSetUserPOList(const SmallPOList& list, std::uint16_t options, std::string_view userId);
bool UserMayUseOffice(std::string_view officeName, std::string_view userId, std::uint16_t options);

// The connection type of an office's ".GOU" record, else of its ".GIN" record, else 255.
std::uint16_t OfficeConnectionType(std::string_view officeName);

}  // namespace adminlib
