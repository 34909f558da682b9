/*
 * Forwards a few mail-transfer and web library calls under engine names, converting their results
 * where needed.
 */
#include "engine/outside_wrappers.h"

#include "engine/text_utils.h"
#include "outside/mailxfer/counters.h"
#include "outside/mailxfer/net_util.h"
#include "outside/mailxfer/office.h"
#include "outside/mailxfer/servers.h"
#include "outside/webgate/webgate.h"

namespace engine {

std::string IPAddrToStr(std::uint32_t address) { return mailxfer::GetStringIPAddress(address); }
std::uint32_t StrToIPAddr(std::string_view text) { return mailxfer::GetIPAddressFromString(text); }

void SetSMTPExtraParams(std::uint32_t flags, std::string_view list) { mailxfer::SMTPSetParams2(flags, list); }

std::string GetOfficeNameText() { return mailxfer::GetOfficeName(); }

common::TDateTime TimeStampToDateTime(std::uint32_t stamp) {
    TimeStamp t;
    // The library splits the stamp into its fields, and the TimeStamp overload turns them into the
    // date and time.
    mailxfer::DecodeTimeStamp(stamp, t.seconds, t.minutes, t.hours, t.day, t.month, t.year);
    return TimeStampToDateTime(t);
}

// UsersWebSoft packs two counts: its thousands are the WWW users, and its remainder is added to
// the mapping users. For example, 3005 gives 3 WWW users and 5 more proxy users.
int GetWWWUserCount() { return webgate::UsersWebSoft() / 1000; }
int GetHTTPProxyUserCount() { return webgate::MapUsers() + webgate::UsersWebSoft() % 1000; }
int GetProxyUserCount() { return GetWWWUserCount() + GetHTTPProxyUserCount(); }

}  // namespace engine
