/*
 * Answers device, dialing-location and country queries only from a process-wide Devices state
 * under one mutex, which the control:: setters fill and ResetDevices empties. TAPI queries that
 * check the TAPI flag return -1 until a setter marks TAPI present, and DetectCAPI does the same
 * with the CAPI flag. Name lists come back as NUL-separated strings closed by an extra NUL. The
 * location and country blocks are built as a fixed header followed by fixed-size entries, with
 * each entry's text appended after all entries and referenced by offset and size.
 */
#include "outside/gwcore/devices.h"

#include <algorithm>
#include <mutex>

#include "common/codepage.h"

namespace gwcore {
namespace {

struct Country {
    std::uint32_t id, code;
    const char* name;
};

// The countries a dialing location can be in (TAPI numbers them by their calling code).
constexpr Country kCountries[] = {
    {1, 1, "Spojené státy americké"}, {31, 31, "Nizozemsko"}, {32, 32, "Belgie"},     {33, 33, "Francie"},
    {36, 36, "Maďarsko"},             {39, 39, "Itálie"},     {41, 41, "Švýcarsko"},  {43, 43, "Rakousko"},
    {44, 44, "Velká Británie"},       {45, 45, "Dánsko"},     {46, 46, "Švédsko"},    {48, 48, "Polsko"},
    {49, 49, "Německo"},              {420, 420, "Česká republika"}, {421, 421, "Slovensko"},
};

struct Devices {
    std::mutex mu;
    bool tapi = false;
    std::vector<control::TAPIDevice> tapiDevices;
    std::vector<std::string> comPorts;
    std::vector<std::int32_t> modemPorts;
    bool capi = false;
    std::vector<std::uint8_t> capiKinds;
    std::int32_t boards = 0;
    std::vector<control::Location> locations;
    std::uint32_t currentLocation = 0;
    std::string officeExtensions, directExtensions;
};

Devices& D() {
    static Devices d;
    return d;
}

std::string NulList(const std::vector<std::string>& names) {
    std::string out;
    // {"COM1", "COM2"} gives "COM1\0COM2\0\0", and an empty list gives a single "\0".
    for (const auto& n : names) out += n + '\0';
    out += '\0';
    return out;
}

// Little-endian, into a vector that the caller has already sized to cover offset + 4.
void Put32(std::vector<std::uint8_t>& b, std::size_t o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[o + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Appends a zero-terminated Windows-1250 text; returns its offset and size.
std::pair<std::uint32_t, std::uint32_t> AppendText(std::vector<std::uint8_t>& b, std::string_view utf8) {
    std::string bytes = common::Utf8ToCp1250(utf8);
    auto offset = static_cast<std::uint32_t>(b.size());
    // The insert may reallocate the vector, which is why positions are returned as offsets rather
    // than pointers.
    b.insert(b.end(), bytes.begin(), bytes.end());
    b.push_back(0);
    // The size counts the NUL: "Praha" gives 6.
    return {offset, static_cast<std::uint32_t>(bytes.size() + 1)};
}

}  // namespace

int GetTAPIDevices(std::string& list, std::int32_t& aux) {
    Record("GetTAPIDevices");
    std::lock_guard lock(D().mu);
    // Zeroed first, so a failing call still leaves aux at 0; `list` is untouched on failure.
    aux = 0;
    if (!D().tapi) return -1;
    std::vector<std::string> names;
    for (const auto& d : D().tapiDevices) names.push_back(d.name);
    list = NulList(names);
    aux = static_cast<std::int32_t>(names.size());
    return 0;
}

int GetComPorts(std::string& list) {
    Record("GetComPorts");
    std::lock_guard lock(D().mu);
    // Unlike the TAPI queries, this answers whether TAPI is marked present or not.
    list = NulList(D().comPorts);
    return 0;
}

void FreeDevices(std::string& list) {
    Record("FreeDevices");
    list.clear();
}

int GetIDFromTAPIDevice(std::uint32_t& id, std::string_view name) {
    Record("GetIDFromTAPIDevice", name);
    std::lock_guard lock(D().mu);
    for (const auto& d : D().tapiDevices) {
        // Exact, case-sensitive match; the first device with that name wins, and `id` is untouched
        // on failure.
        if (d.name == name) {
            id = d.id;
            return 0;
        }
    }
    return -1;
}

int GetTAPIDeviceFromID(std::uint32_t id, std::string& name) {
    Record("GetTAPIDeviceFromID", id);
    std::lock_guard lock(D().mu);
    for (const auto& d : D().tapiDevices) {
        if (d.id == id) {
            name = d.name;
            return 0;
        }
    }
    return -1;
}

int GetAssociatedComForTAPIDevice(std::uint32_t id) {
    Record("GetAssociatedComForTAPIDevice", id);
    std::lock_guard lock(D().mu);
    // The TAPI flag is not checked, so the devices still answer after SetTAPIPresent(false).
    for (const auto& d : D().tapiDevices)
        if (d.id == id) return d.comPort;
    return -1;
}

int DetectCAPI(std::vector<std::uint8_t>& kinds) {
    Record("DetectCAPI");
    std::lock_guard lock(D().mu);
    if (!D().capi) {
        kinds.clear();
        return -1;
    }
    kinds = D().capiKinds;
    // TAPI present with no kinds gives 0, while absent gives -1.
    return static_cast<int>(kinds.size());
}

int DetectDialogicBoard(std::int32_t& count, std::int32_t& aux) {
    Record("DetectDialogicBoard");
    std::lock_guard lock(D().mu);
    count = D().boards;
    aux = 0;
    return 0;
}

int IsModemOnComEx(std::int32_t port) {
    Record("IsModemOnComEx", port);
    std::lock_guard lock(D().mu);
    return std::find(D().modemPorts.begin(), D().modemPorts.end(), port) != D().modemPorts.end() ? 1 : 0;
}

int CallTAPIConfigDialogX(std::uint32_t id, WindowHandle window) {
    Record("CallTAPIConfigDialogX", id, window);
    if (auto forced = TakeResult("CallTAPIConfigDialogX")) return static_cast<int>(*forced);
    // No dialog is shown; the result is 0 unless TakeResult forces one.
    return 0;
}

int CallTranslateDialog(std::uint32_t id, WindowHandle window) {
    Record("CallTranslateDialog", id, window);
    if (auto forced = TakeResult("CallTranslateDialog")) return static_cast<int>(*forced);
    return 0;
}

int GetTranslateCaps(std::vector<std::uint8_t>& block) {
    Record("GetTranslateCaps");
    std::lock_guard lock(D().mu);
    if (!D().tapi) return -1;
    const auto& locs = D().locations;
    // Zero-filled header and entries come first; the names are appended after them, so the first
    // name sits at header + count × entry size.
    block.assign(kTranslateCapsHeaderSize + locs.size() * kLocationEntrySize, 0);
    for (std::size_t i = 0; i < locs.size(); ++i) {
        std::size_t e = kTranslateCapsHeaderSize + i * kLocationEntrySize;
        Put32(block, e + 0, locs[i].id);                  // dwPermanentLocationID
        auto [off, size] = AppendText(block, locs[i].name);  // dwLocationNameSize / Offset
        Put32(block, e + 4, size);
        Put32(block, e + 8, off);
        Put32(block, e + 12, locs[i].countryCode);  // dwCountryCode
        Put32(block, e + 52, locs[i].countryCode);  // dwCountryID
    }
    // The header sizes are written last, after all names are appended; total, needed and used are
    // all the final block length.
    Put32(block, 0, static_cast<std::uint32_t>(block.size()));  // dwTotalSize
    Put32(block, 4, static_cast<std::uint32_t>(block.size()));  // dwNeededSize
    Put32(block, 8, static_cast<std::uint32_t>(block.size()));  // dwUsedSize
    Put32(block, 12, static_cast<std::uint32_t>(locs.size()));  // dwNumLocations
    // The header's next fields hold the entries' combined size, where the entries start, and the
    // current location.
    Put32(block, 16, static_cast<std::uint32_t>(locs.size() * kLocationEntrySize));
    Put32(block, 20, static_cast<std::uint32_t>(kTranslateCapsHeaderSize));
    Put32(block, 24, D().currentLocation);
    return 0;
}

int GetCountryList(std::vector<std::uint8_t>& block) {
    Record("GetCountryList");
    // Only the constant table is read, so no lock is taken.
    constexpr std::size_t n = std::size(kCountries);
    block.assign(kCountryListHeaderSize + n * kCountryEntrySize, 0);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t e = kCountryListHeaderSize + i * kCountryEntrySize;
        Put32(block, e + 0, kCountries[i].id);
        Put32(block, e + 4, kCountries[i].code);
        // Each entry names the next country's id, and the last one gives 0 to end the chain.
        Put32(block, e + 8, i + 1 < n ? kCountries[i + 1].id : 0);  // dwNextCountryID
        auto [off, size] = AppendText(block, kCountries[i].name);
        Put32(block, e + 12, size);
        Put32(block, e + 16, off);
    }
    Put32(block, 0, static_cast<std::uint32_t>(block.size()));
    Put32(block, 4, static_cast<std::uint32_t>(block.size()));
    Put32(block, 8, static_cast<std::uint32_t>(block.size()));
    Put32(block, 12, static_cast<std::uint32_t>(n));
    Put32(block, 16, static_cast<std::uint32_t>(n * kCountryEntrySize));
    Put32(block, 20, static_cast<std::uint32_t>(kCountryListHeaderSize));
    return 0;
}

int GetConvertFaxExtensions(std::string& text, std::string_view officeDir) {
    Record("GetConvertFaxExtensions", officeDir);
    std::lock_guard lock(D().mu);
    text = D().officeExtensions;
    // 1 when extensions are set, 0 when empty.
    return text.empty() ? 0 : 1;
}

int GetConvertFaxExtensionsDirect(std::string& text) {
    Record("GetConvertFaxExtensionsDirect");
    std::lock_guard lock(D().mu);
    text = D().directExtensions;
    // The reverse of GetConvertFaxExtensions: 1 when the text is empty, 0 when it holds something.
    return text.empty() ? 1 : 0;
}

void ResetDevices() {
    std::lock_guard lock(D().mu);
    D().tapi = false;
    D().tapiDevices.clear();
    D().comPorts.clear();
    D().modemPorts.clear();
    D().capi = false;
    D().capiKinds.clear();
    D().boards = 0;
    D().locations.clear();
    D().currentLocation = 0;
    D().officeExtensions.clear();
    D().directExtensions.clear();
}

namespace control {

void SetTAPIDevices(std::vector<TAPIDevice> devices) {
    std::lock_guard lock(D().mu);
    // Setting a device list also marks TAPI present.
    D().tapi = true;
    D().tapiDevices = std::move(devices);
}

void SetTAPIPresent(bool present) {
    std::lock_guard lock(D().mu);
    // Only toggles the flag, so false hides the devices and locations, and true brings back the
    // same ones.
    D().tapi = present;
}

void SetComPorts(std::vector<std::string> ports) {
    std::lock_guard lock(D().mu);
    D().comPorts = std::move(ports);
}

void SetModemPorts(std::vector<std::int32_t> ports) {
    std::lock_guard lock(D().mu);
    D().modemPorts = std::move(ports);
}

void SetCAPI(std::vector<std::uint8_t> kinds) {
    std::lock_guard lock(D().mu);
    D().capi = true;
    // Setting a kind list also marks CAPI present, even when the list is empty.
    D().capiKinds = std::move(kinds);
}

void SetCAPIPresent(bool present) {
    std::lock_guard lock(D().mu);
    D().capi = present;
}

void SetDialogicBoards(std::int32_t count) {
    std::lock_guard lock(D().mu);
    D().boards = count;
}

void SetLocations(std::vector<Location> locations, std::uint32_t current) {
    std::lock_guard lock(D().mu);
    // Locations also mark TAPI present, and `current` is reported as is, whether or not it matches
    // a listed id.
    D().tapi = true;
    D().locations = std::move(locations);
    D().currentLocation = current;
}

void SetConvertFaxExtensions(std::string office, std::string direct) {
    std::lock_guard lock(D().mu);
    D().officeExtensions = std::move(office);
    D().directExtensions = std::move(direct);
}

}  // namespace control
}  // namespace gwcore
