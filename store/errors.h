#pragma once
// Store result codes and their Czech texts. 0 is success; the codes in use lie in the bands 0-253
// (the store), 601-660 (administration and set-up), 1001-1024 (address-list files) and 2000-2100
// (the encryption module). Any other number reads "Neurčitá chyba: " and the number.
#include <cstdint>
#include <string>

namespace store {

inline constexpr int kOk = 0;
inline constexpr int kErrNoMemory = 5;
inline constexpr int kErrCopyFile = 37;
inline constexpr int kErrOpenSource = 84;
inline constexpr int kErrCreateTarget = 88;
inline constexpr int kErrDiskFull = 89;
inline constexpr int kErrTempFileName = 249;

// The text of a code (UTF-8).
std::string ErrorText(int code);
// The same in Windows-1250, cut to 255 bytes, as the export hands it over.
std::string ErrorTextBytes(int code);
// Fills a 256-byte length-prefixed string with the text of `code` (the back end of Err2String).
void Err2StringInto(unsigned char* out256, std::int16_t code);

}  // namespace store
