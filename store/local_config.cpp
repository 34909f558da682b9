/*
 * Reads and writes a mailbox directory's MVYX.LEK record, reads the two sending defaults of its
 * MVYX.INI, and installs a fax signature into its MVYX.PDP. The record's permission bits are
 * spread over four record words, and the kFlagBits table ties each of them to one bit of the
 * compact flag set that LocalConfigFlags and SetLocalConfigFlags both walk. Readers go through
 * ReadPrefix and SizeOf and fall back to defaults whenever a file is missing, short or doesn't
 * match. Installing a signature switches file coding off, derives a check byte and a key from the
 * upper-cased password, converts a non-fax source through the converter set by
 * SetSignatureFaxConverter, scrambles the fax data and writes it behind a random header in one
 * atomic write.
 */
#include "store/local_config.h"

#include <cctype>
#include <fstream>
#include <vector>

#include "common/atomic_file.h"
#include "common/clock.h"
#include "common/codepage.h"
#include "common/record.h"
#include "outside/wmcore/file_coding.h"
#include "outside/wmcore/paths.h"
#include "store/fax_signature_key.h"
#include "store/session_link.h"

namespace store {
namespace {

constexpr std::string_view kLekName = "MVYX.LEK";
constexpr std::string_view kIniName = "MVYX.INI";
constexpr std::string_view kPdpName = "MVYX.PDP";

// MVYX.INI is read only up to the largest record size it accepts (686), and the offsets below
// index into that prefix.
constexpr std::size_t kIniMaxRead = 686;
// Offset of the length-prefixed version text, read with four characters at most.
constexpr std::size_t kIniVersion = 2;
constexpr std::size_t kIniFirstDefault = 569;
constexpr std::size_t kIniSecondDefault = 571;

// Store result codes of the signature installation.
constexpr int kErrFileMissing = 138;
constexpr int kErrSignatureEmpty = 168;
constexpr int kErrPasswordShort = 171;
constexpr int kErrSignatureTooBig = 172;
constexpr int kErrFaxConversion = 173;
constexpr int kErrFileRead = 174;
constexpr int kErrFileWrite = 175;
constexpr int kErrUnsupportedFormat = 176;

constexpr int kFaxSourceStoreFax = 5;

// A function-local static, so it exists from first use. It stays empty until
// SetSignatureFaxConverter fills it, and InstallFaxSignatureIn tests for that before calling it.
SignatureFaxConverter& Converter() {
    static SignatureFaxConverter converter;
    return converter;
}

std::string Join(std::string_view dir, std::string_view name) {
    return WithSeparator(dir) + std::string(name);
}

// Reads at most `limit` bytes of a file; nullopt when it cannot be opened.
std::optional<std::vector<std::uint8_t>> ReadPrefix(const std::string& storePath, std::size_t limit) {
    std::ifstream in(wmcore::HostPath(storePath), std::ios::binary);
    if (!in) return std::nullopt;
    // The buffer is sized to the limit and then shrunk to what was actually read, so a short file
    // gives a shorter vector rather than nullopt. Callers compare the size themselves.
    std::vector<std::uint8_t> buf(limit);
    in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(limit));
    buf.resize(static_cast<std::size_t>(in.gcount()));
    return buf;
}

std::optional<std::uintmax_t> SizeOf(const std::string& storePath) {
    std::error_code ec;
    const auto host = wmcore::HostPath(storePath);
    // Anything but a regular file, a directory or a missing path alike, counts as absent.
    if (!std::filesystem::is_regular_file(host, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(host, ec);
    if (ec) return std::nullopt;
    return size;
}

std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Kind of a picture or document by its name, as the fax conversion knows them; -1 unsupported.
int FaxSourceType(std::string_view path) {
    // Only the file's own name counts, never a directory above it.
    const auto slash = path.find_last_of("\\/");
    // Example: "D:\\A.TIF\\SIG.BMP" is reduced to "SIG.BMP" and answers 6, even though the
    // directory name contains ".TIF".
    const std::string upper = UpperAscii(slash == std::string_view::npos ? path : path.substr(slash + 1));
    // The extension may sit anywhere in the name, and the tests run in this order, so "X.TIF.TXT"
    // contains ".TIF" and answers 4.
    auto has = [&](std::string_view ext) { return upper.find(ext) != std::string::npos; };
    if (has(".BMP")) return 6;
    if (has(".DCX")) return 3;
    if (has(".PCX")) return 2;
    if (has(".TIF")) return 4;
    // A store fax file needs no conversion, and InstallFaxSignatureIn reads it as it is.
    if (has(".FAX")) return kFaxSourceStoreFax;
    for (auto ext : {".TXT", ".DOC", ".VYX", ".WPD", ".DOP"})
        if (has(ext)) return 0;
    return -1;
}

// The same directory and name with the extension ".FAX".
std::string WithFaxExtension(std::string_view path) {
    std::string out(path);
    const auto slash = out.find_last_of("\\/");
    // The dot is cut only when it lies in the last name part: "D:\\A.B\\SIG" gives
    // "D:\\A.B\\SIG.FAX", and "SIG.BMP" gives "SIG.FAX".
    const auto dot = out.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) out.erase(dot);
    return out + ".FAX";
}

}  // namespace

namespace {

// Flag of the set, record word, bit of that word.
struct FlagBit {
    std::uint16_t flag;
    std::size_t word;
    std::uint16_t bit;
};
// Flag values and record bits differ. For example, LCCanDeactiveMessage (0x0020) is bit 0x0008 of
// the notices word, and LCRemoteUserNotExists (0x0800) is bit 0x0020 of the remote-access word.
constexpr std::array<FlagBit, 12> kFlagBits = {{
    {LCCanRead, lek::kRemoteAccess, 0x0001},
    {LCCanSend, lek::kRemoteAccess, 0x0002},
    {LCOnlyPassword, lek::kRemoteAccess, 0x0004},
    {LCCanChangePassword, lek::kRemoteAccess, 0x0008},
    {LCCanDelete, lek::kRemoteAccess, 0x0010},
    {LCRemoteUserNotExists, lek::kRemoteAccess, 0x0020},
    {LCVoiceEnabled, lek::kRemoteAccess, 0x0040},
    {LCCanDeactiveMessage, lek::kNotices, 0x0008},
    {LCPOP3CanRead, lek::kPop3, 0x0001},
    {LCPOP3LocalInetName, lek::kPop3, 0x0002},
    {LCOnlyServerAccess, lek::kAccess, 0x0001},
    {LCNewClient, lek::kAccess, 0x0002},
}};

}  // namespace

// Bits of these words that no entry names are ignored. With the default record, remote access
// 0x0026 gives 0x0806 and notices 15 adds 0x0020, which makes 0x0826.
std::uint16_t LocalConfigFlags(const LocalConfiguration& record) {
    const common::RecordView v(record);
    std::uint16_t flags = 0;
    for (const auto& f : kFlagBits)
        if (v.U16(f.word) & f.bit) flags |= f.flag;
    return flags;
}

void SetLocalConfigFlags(LocalConfiguration& record, std::uint16_t flags) {
    common::RecordWriter w(record);
    for (const auto& f : kFlagBits) {
        // The word is read again for each entry, so an entry sees the bits that earlier entries
        // for the same word have already written.
        const std::uint16_t word = common::RecordView(record).U16(f.word);
        w.U16(f.word, static_cast<std::uint16_t>((flags & f.flag) ? (word | f.bit) : (word & ~f.bit)));
    }
}

LocalConfiguration DefaultLocalConfiguration() {
    // Starts zero-filled, so every field not set below, the fonts and texts included, stays zero.
    LocalConfiguration rec{};
    common::RecordWriter w(rec);
    w.U16(lek::kMarker, 16);
    w.U16(lek::kCount, 10);
    w.U16(lek::kRemoteAccess, 0x0026);
    w.U16(lek::kNotices, 15);
    w.ShortStr(lek::kRemoteProgram, 79, "GWREMOTE.EXE /S");
    w.U8(lek::kMime, 1);
    w.U16(lek::kMimeCharset, 4);
    w.U16(lek::kWord246, 3);
    return rec;
}

LocalConfiguration ReadLocalConfigurationIn(std::string_view mailDir) {
    const auto bytes = ReadPrefix(Join(mailDir, kLekName), kLocalConfigSize);
    // A file that can't be opened or is shorter than 306 bytes gives the whole default record,
    // never a partly filled one. Bytes past 306 are never read.
    if (!bytes || bytes->size() < kLocalConfigSize) return DefaultLocalConfiguration();
    LocalConfiguration rec{};
    std::copy(bytes->begin(), bytes->end(), rec.begin());
    common::RecordWriter w(rec);
    const std::uint16_t count = common::RecordView(rec).U16(lek::kCount);
    // Only the low 15 bits are range-checked. For example, 0x8005 stays as it is, while 0x8000
    // plus 10000 becomes plain 10, which also drops bit 15.
    if ((count & 0x7FFF) > 9999) w.U16(lek::kCount, 10);
    return rec;
}

bool WriteLocalConfigurationIn(std::string_view mailDir, const LocalConfiguration& record) {
    // WriteFileAtomic answers nonzero on failure, as its use for MVYX.PDP also shows, so success
    // is its negation.
    return !common::WriteFileAtomic(wmcore::HostPath(Join(mailDir, kLekName)), std::span(record));
}

SendDefaults ReadSendDefaultsIn(std::string_view mailDir) {
    SendDefaults out;
    const std::string path = Join(mailDir, kIniName);
    const auto size = SizeOf(path);
    const auto bytes = ReadPrefix(path, kIniMaxRead);
    // The size comes from the file system and the bytes from a prefix read. Both must exist with
    // at least 4 bytes read, or the defaults 2 and 0 stay.
    if (!size || !bytes || bytes->size() < 4) return out;
    common::RecordView v(*bytes);
    const std::uint16_t recordSize = v.U16(0);
    // The first word must equal the file's real size and also be one of the four known sizes. For
    // example, a 591-byte file starting with 591 passes, but one starting with 577 is refused.
    if (recordSize != *size) return out;
    if (recordSize != 577 && recordSize != 591 && recordSize != 595 && recordSize != 686) return out;
    const std::string version = v.ShortStr(kIniVersion, 4, common::CodePage::kRaw);
    if (version != "2.00" && version != "1.00") return out;
    if (bytes->size() < kIniSecondDefault + 2) return out;
    out.first = v.U16(kIniFirstDefault);
    out.second = v.U16(kIniSecondDefault);
    return out;
}

void SetSignatureFaxConverter(SignatureFaxConverter converter) { Converter() = std::move(converter); }

int InstallFaxSignatureIn(std::string_view mailDir, std::string_view signatureFile, std::string_view password) {
    // The signature files are always plain, whatever coding the office uses.
    wmcore::wmSetFileCodingKeyA("", 0);
    wmcore::wmSetFileCodingKeyB("", 0);
    // File coding stays switched off after the function returns, whichever path it returns by.
    wmcore::wmSetFileCodingA(wmcore::kCodingOff);
    wmcore::wmSetFileCodingB(wmcore::kCodingOff);

    // The password is cut to 255 characters, converted to code page 1250 and upper-cased before
    // the length check. The check byte and the key both come from this same text, so the
    // password's case never matters.
    const std::string pw = UpperCaseAnsi(common::Utf8ToCp1250(common::CutChars(password, 255)));
    if (pw.size() < kSignatureMinPassword) return kErrPasswordShort;
    const std::uint8_t check = SignatureCheckByte(pw);
    const SignatureKey key = DeriveSignatureKey(pw);

    const std::string source(common::CutChars(signatureFile, 255));
    const auto sourceSize = SizeOf(source);
    if (!sourceSize) {
        // Only a missing source records its name as the error file. The empty and too-big cases
        // leave it as it was.
        SetErrorFileName(source);
        return kErrFileMissing;
    }
    if (*sourceSize == 0) return kErrSignatureEmpty;
    if (*sourceSize > kMaxSignatureBytes) return kErrSignatureTooBig;

    const int type = FaxSourceType(source);
    if (type < 0) return kErrUnsupportedFormat;
    std::string faxFile = source;
    bool converted = false;
    // Every other accepted type is converted into a ".FAX" file beside the source, and the size
    // limit is applied again to that result.
    if (type != kFaxSourceStoreFax) {
        faxFile = WithFaxExtension(source);
        if (!Converter()) {
            WriteTrace("InstallFaxSignature: prevod do faxoveho formatu neni k dispozici");
            return kErrFaxConversion;
        }
        // converted is set only after the converter succeeds, so the guard below never deletes the
        // output of a failed conversion.
        if (Converter()(source, faxFile) != 0) return kErrFaxConversion;
        converted = true;
    }
    // Deletes the converted file on every return from here on, success included. A source that was
    // already a store fax file is never removed, because active is then false.
    struct RemoveConverted {
        const std::string& path;
        bool active;
        ~RemoveConverted() {
            std::error_code ec;
            if (active) std::filesystem::remove(wmcore::HostPath(path), ec);
        }
    } cleanup{faxFile, converted};

    const auto faxSize = SizeOf(faxFile);
    if (!faxSize) {
        SetErrorFileName(faxFile);
        return kErrFileRead;
    }
    if (*faxSize > kMaxSignatureBytes) return kErrSignatureTooBig;
    auto data = ReadPrefix(faxFile, static_cast<std::size_t>(*faxSize));
    // A read that yields fewer bytes than the size reported just before counts as a read error.
    if (!data || data->size() != *faxSize) {
        SetErrorFileName(faxFile);
        return kErrFileRead;
    }
    ScrambleSignature(key, *data);

    std::vector<std::uint8_t> out(kSignatureHeaderSize);
    // Each header byte takes the low byte of a fresh random value, and then the check byte
    // overwrites offset 10. The resulting file is 19 bytes plus the data, so at most 64019.
    for (auto& b : out) b = static_cast<std::uint8_t>(common::GetRandom().Next32());
    out[kSignatureCheckOffset] = check;
    out.insert(out.end(), data->begin(), data->end());
    // The whole file replaces the old signature at once, so a failed write keeps the old one usable.
    const std::string pdp = Join(mailDir, kPdpName);
    if (common::WriteFileAtomic(wmcore::HostPath(pdp), std::span(out))) {
        SetErrorFileName(pdp);
        return kErrFileWrite;
    }
    return 0;
}

}  // namespace store
