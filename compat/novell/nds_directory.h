#pragma once
// Stand-in for the Novell client's NDS directory: absent by default (no client installed), a table of
// NDS objects with passwords that tests fill. It answers the client's password check with the
// client's own codes, and offers the NDS library's password export in the form the store loads by
// name (`VerifyPasswordH`: short strings in, accepted flag and NDS error out).
#include <cstdint>
#include <string_view>

namespace novell {

inline constexpr int kNdsOk = 0;
inline constexpr int kNdsWrongPassword = -669;
inline constexpr int kNdsNoSuchEntry = -601;
inline constexpr int kNdsNoClient = -1;

void SetClientInstalled(bool installed);
bool ClientInstalled();
// Object names compare without regard to case (a leading "." is ignored); passwords exactly.
void AddObject(std::string_view name, std::string_view password);
// NWDSVerifyObjectPassword: 0, -669 wrong password, -601 unknown object, -1 without a client.
int VerifyObjectPassword(std::string_view name, std::string_view password);
void Reset();

// The NDS library's `VerifyPasswordH`: 0 when the check could be made (accepted tells right from
// wrong), 2 when it could not.
using VerifyPasswordHFn = std::int32_t (*)(const unsigned char* name, const unsigned char* password,
                                           unsigned char* accepted, std::int32_t* ndsError);
std::int32_t NdsVerifyPasswordH(const unsigned char* name, const unsigned char* password, unsigned char* accepted,
                                std::int32_t* ndsError);

}  // namespace novell
