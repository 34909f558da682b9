#pragma once
// Small operations the store and the sending code share: notifications to the client, temporary
// files and copying, telephone-number and id checks, generated name codes, the process's DOX/HLI
// working-file name, weekday and plural words.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "outside/wmcore/file_layer.h"

namespace store {

// Notifications to the registered target (none registered: dropped). `text` is bytes as the client
// gets them (CP852 status texts).
void SendStatusText(std::string_view text);
void SendProgress(std::uint16_t wParam, std::intptr_t lParam);
std::uint16_t PercentOf(std::uint32_t done, std::uint32_t total);

// The Windows temporary directory (store path form, trailing "\").
std::string GetTempDir();
// A new empty file "$#....TMP" in it; empty text when none could be created.
std::string MakeTempFileName();
// Appends the source file to the target of the core's file layer (opened or created as needed).
void PridejKSouboru(wmcore::WmFile& target, std::string_view sourcePath);
// 0, 84 (source), 88 (target), 89 (disk full: target removed), 5, 37 (read failure: target removed).
int CopyStoreFile(std::string_view source, std::string_view target, bool deleteSource);

bool JePlatneTelCislo(std::string_view text);
bool IsHexText(std::string_view text);
bool IsValidUserId(std::string_view id);
// Three-character code of `number`; 249 when the number is beyond the codes (27 * b * b or more).
int NumberToNameCode(std::uint32_t number, bool avoidDel, std::string& code);
std::uint16_t DeliveryKindFlag(int priority);
// Eight hexadecimal digits of the message number of a 430-byte envelope (offset 345, else 213).
std::string GetMessageIdText(std::span<const std::uint8_t> envelope);
void SetRecipientCount(std::span<std::uint8_t> info, std::uint16_t n);
std::uint16_t GetRecipientCount(std::span<const std::uint8_t> info);
bool IsVanMode();

// Today's two-letter Czech weekday in CP852 bytes.
std::string GetWeekdayAbbrev();
std::string FoundWord(int n);
std::string AddressWord(int n);

// The DOX/HLI base name of the process ("X" and seven hexadecimal digits), chosen at load.
void ChooseDoxHliName();
void ChooseDoxHliName(common::Random& random);
const std::string& DoxHliName();
// At the last unload: the process's DOX and HLI working files in the support directory go.
void RemoveDoxHliFiles(std::string_view supportDir);

}  // namespace store
