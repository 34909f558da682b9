/*
 * Rewrites the user password list MVYX.USR of a directory, keeping MVYX.USZ as the fallback.
 * Create moves the existing list aside and opens a fresh file. WritePasswordBlock appends one
 * scrambled block per call. Close then either drops the fallback or puts it back. The calls must
 * come in that order on one writer; a writer destroyed without Close only closes its file.
 */
#include "adminlib/net_user_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "adminlib/field_scrambler.h"
#include "common/clock.h"
#include "common/record.h"
#include "outside/wmcore/file_layer.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"

namespace adminlib {
namespace {

std::filesystem::path In(const std::string& dir, const char* name) { return wmcore::HostPath(dir + name); }

bool Exists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

}  // namespace

PasswordBlock MakePasswordBlock(std::string_view loginName, std::string_view userId) {
    PasswordBlock b{};
    common::RecordWriter w(b);
    w.ShortStr(0, 48, loginName);
    w.ShortStr(49, 8, userId);
    return b;
}

NetUserListWriter::~NetUserListWriter() {
    if (fd_ >= 0) ::close(fd_);
}

int NetUserListWriter::Create(std::string_view dir) {
    dir_ = std::string(dir.empty() ? wmcore::wmGetLaunchDir() : wmcore::wmNormalizeDir(dir));
    const auto usr = In(dir_, "MVYX.USR"), usz = In(dir_, "MVYX.USZ");
    // As a Windows rename, moving the list aside never replaces a list already left there.
    if (Exists(usr) && (Exists(usz) || std::rename(usr.c_str(), usz.c_str()) != 0)) return -1;
    fd_ = ::open(usr.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ >= 0) return 0;
    // When the open fails, the old list is put back and -3 returned; the result is -2 when it
    // cannot be put back.
    return Exists(usz) && std::rename(usz.c_str(), usr.c_str()) == 0 ? -3 : -2;
}

int NetUserListWriter::WritePasswordBlock(const PasswordBlock& plain) {
    if (fd_ < 0) return -1;
    PasswordBlock fields = plain;
    if (fields[0] > 48) fields[0] = 48;
    if (fields[49] > 8) fields[49] = 8;
    ScrambleField(fields.data());
    ScrambleField(fields.data() + 49);
    PasswordBlock out{};
    // Random bytes from 0 to 254 fill the block first. Only the length byte and the content of
    // each scrambled field are then copied over them, so the unused tail of each field is random.
    for (auto& b : out) b = static_cast<std::uint8_t>(common::GetRandom().Next32() % 255);
    std::copy(fields.begin(), fields.begin() + 1 + fields[0], out.begin());
    std::copy(fields.begin() + 49, fields.begin() + 50 + fields[49], out.begin() + 49);
    int err = 0;
    return wmcore::WriteFully(fd_, out.data(), out.size(), err) == out.size() ? 0 : -1;
}

int NetUserListWriter::Close() {
    const auto usr = In(dir_, "MVYX.USR"), usz = In(dir_, "MVYX.USZ");
    // Success needs the data flushed by fsync and the descriptor closed. Otherwise MVYX.USZ
    // replaces the partial list, and the result is -4 when MVYX.USR is gone.
    bool closed = fd_ >= 0 && ::fsync(fd_) == 0;
    if (fd_ >= 0 && ::close(fd_) != 0) closed = false;
    fd_ = -1;
    if (!closed) {
        if (!Exists(usr)) return -4;
        return std::rename(usz.c_str(), usr.c_str()) == 0 ? -3 : -2;
    }
    std::error_code ec;
    std::filesystem::remove(usz, ec);
    return 0;
}

}  // namespace adminlib
