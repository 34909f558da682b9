/*
 * Stores and checks a user's own password as one 64-byte record: a length byte, at most 30
 * password bytes, then zero padding. The whole record is coded in place with ApplyCoding, using
 * mode 2, the first 8 characters of the user identifier and a fixed key number. WriteUserPassword
 * builds the record, codes it and writes it atomically. wmVerifyPassword reads 64 bytes back,
 * applies the same coding, then compares the stored bytes with the given password.
 */
#include "outside/wmcore/user_password.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/atomic_file.h"
#include "outside/wmcore/file_coding.h"
#include "outside/wmcore/paths.h"

namespace wmcore {
namespace {

constexpr std::uint8_t kPasswordCodingMode = 2;
constexpr std::uint32_t kPasswordKeyNumber = 0x48455331;
constexpr std::size_t kPasswordMax = 30;

std::string FilePath(std::string_view userDir) {
    std::string out(userDir);
    if (!out.empty() && out.back() != '\\') out += '\\';
    return out + std::string(kUserPasswordFile);
}

FileCoding Coding(std::string_view userId) {
    FileCoding c;
    c.mode = kPasswordCodingMode;
    c.key = std::string(userId.substr(0, 8));
    c.number = kPasswordKeyNumber;
    return c;
}

}  // namespace

bool WriteUserPassword(std::string_view password, std::string_view userDir, std::string_view userId) {
    std::array<std::uint8_t, kUserPasswordRecord> rec{};
    // Longer passwords are cut to 30 bytes, so the length fits byte 0 and 1 + 30 bytes fit the
    // 64-byte record; verification cuts the same way, so a 35-byte password matches its stored
    // first 30 bytes.
    const std::string_view pw = password.substr(0, kPasswordMax);
    rec[0] = static_cast<std::uint8_t>(pw.size());
    std::copy(pw.begin(), pw.end(), rec.begin() + 1);
    ApplyCoding(Coding(userId), 0, rec.data(), rec.size());
    // True when WriteFileAtomic returns a zero or false result.
    return !common::WriteFileAtomic(HostPath(FilePath(userDir)), std::span<const std::uint8_t>(rec));
}

int wmVerifyPassword(std::string_view password, std::string_view userDir, std::string_view userId) {
    const auto host = HostPath(FilePath(userDir));
    std::error_code ec;
    if (!std::filesystem::exists(host, ec)) return kPasswordFileMissing;
    std::ifstream in(host, std::ios::binary);
    std::array<std::uint8_t, kUserPasswordRecord> rec{};
    // A file shorter than 64 bytes fails the read and counts as unreadable, not missing.
    if (!in.read(reinterpret_cast<char*>(rec.data()), rec.size())) return kPasswordFileUnreadable;
    ApplyCoding(Coding(userId), 0, rec.data(), rec.size());
    // A decoded length above 30 cannot have been written by WriteUserPassword, so it counts as
    // unreadable rather than wrong.
    if (rec[0] > kPasswordMax) return kPasswordFileUnreadable;
    const std::string_view stored(reinterpret_cast<const char*>(rec.data() + 1), rec[0]);
    return stored == password.substr(0, kPasswordMax) ? kPasswordCorrect : kPasswordWrong;
}

}  // namespace wmcore
