#pragma once
// Smaller services of the core for the administration: the check word of its files, the second text
// table (the first is wmGetCoreText of session.h), the office domains (MAILVYX.DDA and MAILVYX.DDI of
// the configuration directory, FORMAT.md) and connection requests to other offices.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wmcore {

// The check word over `*length` bytes, continuing from `*start` (-1 for a new check).
std::uint32_t wmCoreChecksum(const void* buffer, const std::uint32_t* length, const std::uint32_t* start);

std::string wmGetCoreText2(std::uint8_t number);
void SetCoreText2(std::uint8_t number, std::string_view text);
void ResetCoreTexts2();

// The domains of one name (empty: none, or the files cannot be read).
std::vector<std::string> wmGetDomains(std::string_view name);
// Replaces the name's domains (none removes the name); false when the files cannot be written.
bool wmSetDomains(std::string_view name, const std::vector<std::string>& domains);
// Every (name, domains) pair in the order the names were first given.
std::vector<std::pair<std::string, std::vector<std::string>>> wmGetAllDomains();

// Asks the messaging side for a connection to the office: a request file "<office>.RQC" in the
// system directory that the gateway picks up. 0, 1 no system directory or no name, 2 not written.
int wmRequestConnection(std::string_view officeId);

}  // namespace wmcore
