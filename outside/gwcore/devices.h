#pragma once
// The communication devices the gateway could drive: TAPI lines, COM ports, CAPI controllers, GammaLink
// boards, the TAPI dialing locations and country list, and the file types the fax conversion accepts.
// None of them exists on this system, so the device tables are kept here; they start empty (no TAPI
// device, no COM port, no CAPI, no board) and tests fill them. Name lists are NUL-separated names ended
// by an empty name; the TAPI blocks follow TAPI's published layouts (LINETRANSLATECAPS with 68-byte
// LINELOCATIONENTRY items, LINECOUNTRYLIST with 44-byte LINECOUNTRYENTRY items), texts in Windows-1250.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "outside/gwcore/stand_in.h"

namespace gwcore {

// -1 on error (no TAPI); otherwise 0 and the names.
int GetTAPIDevices(std::string& list, std::int32_t& aux);
// 0 and the port names ("COM1" ...).
int GetComPorts(std::string& list);
void FreeDevices(std::string& list);
// 0 and the permanent identifier, -1 when there is no such device.
int GetIDFromTAPIDevice(std::uint32_t& id, std::string_view name);
int GetTAPIDeviceFromID(std::uint32_t id, std::string& name);
// The COM port number of the device, or -1.
int GetAssociatedComForTAPIDevice(std::uint32_t id);
// Number of controllers with one kind byte each (0x1 Fax, 0x2 Analog, 0x4 X.75, 0x8 V.120); -1 without CAPI.
int DetectCAPI(std::vector<std::uint8_t>& kinds);
// 0 and the number of boards.
int DetectDialogicBoard(std::int32_t& count, std::int32_t& aux);
// Non-zero when a modem answers on the port.
int IsModemOnComEx(std::int32_t port);
int CallTAPIConfigDialogX(std::uint32_t id, WindowHandle window);
int CallTranslateDialog(std::uint32_t id, WindowHandle window);
// 0 and the block.
int GetTranslateCaps(std::vector<std::uint8_t>& block);
int GetCountryList(std::vector<std::uint8_t>& block);

inline constexpr std::size_t kTranslateCapsHeaderSize = 44;
inline constexpr std::size_t kLocationEntrySize = 68;
inline constexpr std::size_t kCountryListHeaderSize = 24;
inline constexpr std::size_t kCountryEntrySize = 44;

// Non-zero and the extensions the office's conversion accepts.
int GetConvertFaxExtensions(std::string& text, std::string_view officeDir);
// 0 and the extensions the built-in conversion accepts.
int GetConvertFaxExtensionsDirect(std::string& text);

namespace control {
struct TAPIDevice {
    std::string name;
    std::uint32_t id = 0;
    std::int32_t comPort = -1;
};
void SetTAPIDevices(std::vector<TAPIDevice> devices);  // also makes TAPI present
void SetTAPIPresent(bool present);
void SetComPorts(std::vector<std::string> ports);
void SetModemPorts(std::vector<std::int32_t> ports);
void SetCAPI(std::vector<std::uint8_t> kinds);  // controllers' kinds; makes CAPI present
void SetCAPIPresent(bool present);
void SetDialogicBoards(std::int32_t count);
struct Location {
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t countryCode = 420;
};
void SetLocations(std::vector<Location> locations, std::uint32_t current);
void SetConvertFaxExtensions(std::string office, std::string direct);
}  // namespace control

void ResetDevices();

}  // namespace gwcore
