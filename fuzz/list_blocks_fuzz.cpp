// Block payloads as a damaged or foreign file may hold them: every decoder must stay inside the bytes,
// and what it decodes must encode again to the same number of bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "engine/list_blocks.h"
#include "engine/server_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const engine::TServerSettings s = engine::DecodeServerSettings(bytes);
    if (engine::EncodeServerSettings(s).size() != engine::kServerSettingsSize) std::abort();
    const auto entries = engine::DecodeIPAccessList(bytes);
    if (engine::EncodeIPAccessList(entries).size() != size / engine::kIPAccessEntrySize * engine::kIPAccessEntrySize)
        std::abort();
    const auto accounts = engine::DecodePOP3Accounts(bytes);
    if (engine::EncodePOP3Accounts(accounts).size() != accounts.size() * engine::kPOP3AccountSize) std::abort();
    const auto dhcp = engine::DecodeDHCPConfig(bytes);
    const auto again = engine::DecodeDHCPConfig(engine::EncodeDHCPConfig(dhcp));
    if (again.Ranges.size() != dhcp.Ranges.size()) std::abort();
    engine::ParseMappingLine(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
