#pragma once
// Thin helpers over a few calls of the outside libraries that the engine, the console and the web
// administration share.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/datetime.h"

namespace engine {

// The mail-transfer library's address texts.
std::string IPAddrToStr(std::uint32_t address);
std::uint32_t StrToIPAddr(std::string_view text);

// Hands the SMTP option word and the NUL-separated extra parameters to the mail-transfer library.
void SetSMTPExtraParams(std::uint32_t flags, std::string_view list);
std::string GetOfficeNameText();
// The mail-transfer library's 32-bit time stamp as a date and time (0 when it is no valid date).
common::TDateTime TimeStampToDateTime(std::uint32_t stamp);

// Users of the web library: WWW users, HTTP proxy users (port mapping included) and both together.
int GetWWWUserCount();
int GetHTTPProxyUserCount();
int GetProxyUserCount();

}  // namespace engine
