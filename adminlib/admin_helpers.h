#pragma once
// What the administration routines share beyond the trace of admin_log.h: the second trace file, the
// start and end lines of the library, error lines, and the small text, number and code-page helpers.
// Helpers that the store already has are taken from it under the names the administration uses, so
// that both libraries read and write the same bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "store/charset.h"
#include "store/library_heap.h"
#include "store/path_helpers.h"
#include "store/text_helpers.h"

namespace adminlib {

// Library start: the switches of "C:\MAILVYX.ERR" and "C:\MAILVYXX.ERR" from their existence now,
// and the start line in each that is on. Library end: the end line.
void StartAdminLibrary();
void EndAdminLibrary();

// The trace (admin_log.h) under its usual names, and the second file.
void WriteDebugLog(std::string_view text);
void WriteDebugLogX(std::string_view text);
// The text, " LastError: ", the last Windows error in decimal, " " and its message.
void LogLastError(std::string_view text);
// The text, " ", the pending I/O result in decimal, " " and its message; the result is kept.
void LogIOError(std::string_view text);
void LogBoolean(std::string_view text, bool value);
// What a trace line shows of a password: never the password.
std::string MaskedPassword(std::string_view password);

// Code pages over byte strings (Windows-1250 and the store's CP852).
std::string ConvertWinToDos(std::string_view cp1250);
std::string ConvertDosToWin(std::string_view cp852);
std::string UpperCaseNational(std::string_view cp852);
using store::ConvertFromStoreCharset;

// Numbers and texts.
using store::HexStrToInt;
using store::IntToHex4;
using store::IntToHex8;
using store::IntToStrZeroPadded;
using store::IsGreaterUnsigned;
using store::IsLessUnsigned;
using store::PadRightBlanks;
using store::TrimShort;
std::string IntToStrPadded(std::int64_t value, std::size_t width);
// -1, 0, 1 as a is below, equal to or above b (unsigned).
int CompareUnsigned(std::uint32_t a, std::uint32_t b);
std::string ExpandTabs(std::string_view text);
std::string ExtractParenthesized(std::string_view text);
// A DOS date-time of the parts; 0x00210000 (1 January 1980) for an invalid date.
std::uint32_t DateTimeRecToFileDate(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                                    std::uint16_t hour, std::uint16_t minute, std::uint16_t second);
std::uint32_t GetFileDateNow();
// The full name cut to 80 characters, " (", the object name and ")"; the object name alone without one.
std::string GetBinderyObjectDisplayName(std::string_view fullName, std::string_view objectName);

// Paths (store path texts).
using store::AddTrailingBackslash;
using store::ExtractExtWithoutDot;
using store::ExtractFileBaseName;
using store::StripExtension;
std::string StripTrailingBackslash(std::string_view path);
// A directory with its separator at the end: "\" for store paths, "/" for paths of this computer.
std::string WithSeparator(std::string_view dir);

// Heap strings of the shared heap: length-prefixed, exactly length + 1 bytes, the empty text is none.
using store::DisposeHeapString;
using store::NewHeapString;
std::string ReadHeapString(const unsigned char* heapString);

}  // namespace adminlib
