/*
 * Gathers the store's small shared operations. Notifications go to the core's registered window
 * and are dropped when none is registered. Copying works on host paths and removes a partial
 * target on failure, while appending goes through the core's file layer. The DOX/HLI base name is
 * one process-wide value behind a mutex: ChooseDoxHliName sets it, and DoxHliName and
 * RemoveDoxHliFiles read it, so removal finds only files named after the latest choice.
 */
#include "store/utilities.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "common/clock.h"
#include "common/dos_codepage.h"
#include "common/codepage.h"
#include "compat/win/paths.h"
#include "common/record.h"
#include "outside/wmcore/file_layer.h"
#include "outside/wmcore/notify.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"
#include "store/dates.h"
#include "store/debug_log.h"
#include "store/errors.h"
#include "store/file_helpers.h"
#include "store/io_state.h"

namespace store {
namespace {

// Buffer size for CopyStoreFile; each read asks for up to this many bytes.
constexpr std::size_t kCopyBlock = 65280;
// Block size for PridejKSouboru; being below 65536, every chunk fits the 16-bit counts the file
// layer takes and returns.
constexpr std::size_t kAppendBlock = 1024;

// The 27 characters that may lead a generated code and the 53 that may follow.
constexpr char kFirstAlphabet[] = "!#$%&'()-0123456789@^_`{}~\x7F";
// With avoidDel the base is 52, so indices stop at 51 and the last character here never appears in
// the second or third place.
constexpr char kNextAlphabet[] = "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`{}~\x7F";
static_assert(sizeof kFirstAlphabet - 1 == 27);
static_assert(sizeof kNextAlphabet - 1 == 53);

std::mutex gDoxMu;
// Value DoxHliName returns until ChooseDoxHliName runs.
std::string gDoxName = "X0000000";

}  // namespace

void SendStatusText(std::string_view text) {
    const auto window = wmcore::wmGetNotifyWindow();
    if (window == wmcore::kNoNotifyWindow) return;
    // Cut to 255 bytes; z holds a NUL-terminated copy whose address goes as lParam with wParam 2.
    std::string z(text.substr(0, 255));
    wmcore::SendNotifyMessage(window, wmcore::wmGetNotifyMessage(), 2, reinterpret_cast<std::intptr_t>(z.c_str()));
}

void SendProgress(std::uint16_t wParam, std::intptr_t lParam) {
    const auto window = wmcore::wmGetNotifyWindow();
    if (window == wmcore::kNoNotifyWindow) return;
    wmcore::SendNotifyMessage(window, wmcore::wmGetNotifyMessage(), wParam, lParam);
}

// Percent as done * 100 / total, 100 for a zero total; not capped, so done above total gives more
// than 100.
std::uint16_t PercentOf(std::uint32_t done, std::uint32_t total) {
    if (total == 0) return 100;
    std::uint32_t r;
    // Above this, done * 100 would pass 2^31 - 1, so done is divided by total / 100 instead, e.g.
    // done 30,000,000 of 60,000,000 gives 30,000,000 / 600,000 = 50. A total below 100 makes that
    // divisor 0 and the result 100.
    if (done > 21474835u) {
        const std::uint32_t hundredth = total / 100;
        r = hundredth == 0 ? 100 : done / hundredth;
    } else {
        r = done * 100 / total;
    }
    return static_cast<std::uint16_t>(r);
}

std::string GetTempDir() { return win::IncludeTrailingBackslash(win::GetTempPath()); }

std::string MakeTempFileName() { return win::GetTempFileName(GetTempDir(), "$#", 0).value_or(std::string()); }

void PridejKSouboru(wmcore::WmFile& target, std::string_view sourcePath) {
    WriteDebugLog("PridejKSouboru - START - pridavam: " + std::string(sourcePath));
    // An existing target is opened first and created only when that fails, so earlier contents are
    // kept and the source goes after them.
    wmcore::wmReset(target, 1, 1);
    if (wmcore::wmIOResult() != 0) {
        wmcore::wmRewrite(target, 1);
        if (wmcore::wmIOResult() != 0) {
            WriteDebugLog("PridejKSouboru - END - ERR1");
            return;
        }
    }
    // Positions after the last byte so that writes append.
    wmcore::wmSeek(target, wmcore::wmFileSize(target));
    wmcore::WmFile source{std::string(sourcePath)};
    wmcore::wmReset(source, 1, 0);
    if (wmcore::wmIOResult() != 0) {
        wmcore::wmClose(target);
        WriteDebugLog("PridejKSouboru - END - ERR2");
        return;
    }
    std::vector<std::uint8_t> buf(kAppendBlock);
    std::int64_t left = wmcore::wmFileSize(source);
    for (;;) {
        // The last chunk is the remainder; once left is 0 the chunk is 0, nothing is written and
        // the loop ends through put == 0, which also ends it when a write fails.
        const auto chunk = static_cast<std::uint16_t>(left < static_cast<std::int64_t>(kAppendBlock) ? left : kAppendBlock);
        std::uint16_t got = 0, put = 0;
        wmcore::wmBlockRead(source, buf.data(), chunk, &got);
        wmcore::wmBlockWrite(target, buf.data(), got, &put);
        if (put == 0) break;
        left -= put;
    }
    wmcore::wmClose(source);
    wmcore::wmClose(target);
    WriteDebugLog("PridejKSouboru - END - Ok");
}

// The source is unlinked only after the target was written and closed without error.
int CopyStoreFile(std::string_view source, std::string_view target, bool deleteSource) {
    const auto srcPath = wmcore::HostPath(source);
    const int in = ::open(srcPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return kErrOpenSource;
    std::vector<char> buf;
    try {
        buf.resize(kCopyBlock);
    } catch (const std::bad_alloc&) {
        ::close(in);
        return kErrNoMemory;
    }
    const auto dstPath = wmcore::HostPath(target);
    // An existing target is truncated, so its old contents are gone even when the copy then fails.
    const int out = ::open(dstPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        wmcore::wmSetErrorFileName(target);
        return kErrCreateTarget;
    }
    // A failed copy never leaves a partial target behind.
    auto fail = [&](int code) {
        ::close(in);
        ::close(out);
        ::unlink(dstPath.c_str());
        return code;
    };
    const off_t size = ::lseek(in, 0, SEEK_END);
    ::lseek(in, 0, SEEK_SET);
    // Space for the whole file is checked before any byte is written; an empty source skips the
    // check.
    if (size > 0 && DiskFreeOfPath(target) < static_cast<std::uint64_t>(size)) return fail(kErrDiskFull);
    for (;;) {
        int err = 0;
        const std::size_t n = wmcore::ReadFully(in, buf.data(), buf.size(), err);
        if (err != 0) return fail(kErrCopyFile);
        if (n == 0) break;
        if (wmcore::WriteFully(out, buf.data(), n, err) != n) return fail(kErrDiskFull);
    }
    ::close(in);
    // Written data can still fail to reach the disk at close, so that failure also counts as a
    // full disk and removes the target.
    if (::close(out) != 0) {
        ::unlink(dstPath.c_str());
        return kErrDiskFull;
    }
    if (deleteSource) ::unlink(srcPath.c_str());
    return kOk;
}

// Empty is invalid; a text led by '@' is valid with no further check. Otherwise two dashes in a
// row, a trailing dash, more than three dashes, or a leading dash with any other dash fail it:
// "-12-3" is invalid, "12-34-5" valid.
bool JePlatneTelCislo(std::string_view text) {
    bool valid = true;
    if (text.empty()) {
        valid = false;
    } else if (text[0] != '@') {
        std::size_t dashes = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '-') continue;
            if (i + 1 < text.size() && text[i + 1] == '-') valid = false;
            ++dashes;
        }
        if (text.back() == '-' || dashes > 3 || (text[0] == '-' && dashes > 1)) valid = false;
    }
    DebugLogBool("JePlatneTelCislo: ", valid);
    return valid;
}

// Checks the first 8 characters only and accepts upper-case letters only; an empty text gives
// true.
bool IsHexText(std::string_view text) {
    for (char c : text.substr(0, 8))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Exactly 8 characters, hexadecimal in either case, except that the first may also be 'S' or 's'.
bool IsValidUserId(std::string_view id) {
    if (id.size() != 8) return false;
    for (std::size_t i = 0; i < 8; ++i) {
        char c = id[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (!hex && !(i == 0 && c == 'S')) return false;
    }
    return true;
}

// Digits of number in base b, the leading one from the 27-character alphabet. With b 53 and number
// 3000: 3000 / 2809 = 1, 191 / 53 = 3, 3000 % 53 = 32, giving indices 1, 3, 32. From 27 * b * b
// (75,843 for b 53) up, the code is empty.
int NumberToNameCode(std::uint32_t number, bool avoidDel, std::string& code) {
    const std::uint32_t b = avoidDel ? 52 : 53;
    const std::uint32_t first = number / (b * b);
    if (first >= 27) {
        code.clear();
        return kErrTempFileName;
    }
    code = {kFirstAlphabet[first], kNextAlphabet[(number % (b * b)) / b], kNextAlphabet[number % b]};
    return kOk;
}

std::uint16_t DeliveryKindFlag(int priority) {
    if (priority == 0) return 0x4000;
    if (priority == 2) return 0x8000;
    return 0;
}

std::string GetMessageIdText(std::span<const std::uint8_t> envelope) {
    common::RecordView v(envelope);
    // The number at offset 345 wins; offset 213 is read only when that one is 0.
    std::uint32_t n = v.U32(345);
    if (n == 0) n = v.U32(213);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", n);
    return buf;
}

void SetRecipientCount(std::span<std::uint8_t> info, std::uint16_t n) { common::RecordWriter(info).U16(337, n); }
std::uint16_t GetRecipientCount(std::span<const std::uint8_t> info) { return common::RecordView(info).U16(337); }
bool IsVanMode() { return false; }

std::string GetWeekdayAbbrev() {
    // Monday to Sunday; callers keep the text in CP852.
    static const char* const kNames[7] = {"Po", "Út", "St", "Čt", "Pá", "So", "Ne"};
    const int dow = GetDateParts().dayOfWeek;  // 0 Sunday
    // The date gives 0 for Sunday while the table starts at Monday, so (dow + 6) % 7 turns Sunday
    // 0 into 6 and Monday 1 into 0. The UTF-8 literal goes to Windows-1250, then to the DOS code
    // page.
    return common::WinToDos(common::Utf8ToCp1250(kNames[(dow + 6) % 7]));
}

// Czech agreement with a count: 1, then 2 to 4, then every other number including 0 and negatives.
std::string FoundWord(int n) {
    if (n == 1) return "Nalezena";
    if (n >= 2 && n <= 4) return "Nalezeny";
    return "Nalezeno";
}

std::string AddressWord(int n) {
    if (n == 1) return "adresa";
    if (n >= 2 && n <= 4) return "adresy";
    return "adres";
}

void ChooseDoxHliName() { ChooseDoxHliName(common::GetRandom()); }

void ChooseDoxHliName(common::Random& random) {
    char buf[16];
    // Each value is below 65280 and so fits four hexadecimal digits; the first digit is then
    // replaced by 'X', leaving seven random ones.
    const unsigned a = random.Next32() % 65280u, b = random.Next32() % 65280u;
    std::snprintf(buf, sizeof buf, "%04X%04X", a, b);
    buf[0] = 'X';
    {
        std::lock_guard lock(gDoxMu);
        gDoxName = buf;
    }
    WriteDebugLog(std::string("DOXHLIName: ") + buf);
}

void RemoveDoxHliFiles(std::string_view supportDir) {
    WriteDebugLog("SupportPathForDOXHLI: " + std::string(supportDir));
    // Without a support directory nothing is removed. The directory is joined to the name with no
    // separator added, so it must end in one.
    if (supportDir.empty()) return;
    for (const char* ext : {".DOX", ".HLI"}) {
        const std::string path = std::string(supportDir) + DoxHliName() + ext;
        WriteDebugLog("Maze se: " + path);
        ::unlink(wmcore::HostPath(path).c_str());
        WriteDebugLog("Konec - mazani " + path);
    }
}

const std::string& DoxHliName() {
    std::lock_guard lock(gDoxMu);
    return gDoxName;
}

}  // namespace store
