/*
 * Reads whole files through POSIX calls and writes them either by replacing the target through a
 * temporary file and rename(2) or by appending. WriteAll is the shared inner loop that pushes a
 * buffer out in as many write calls as the kernel needs. WriteFileAtomic draws its temporary name
 * from GetRandom(), so tests that install a FakeRandom get repeatable names.
 */
#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/clock.h"

namespace common {
namespace {

// Must be called right after the failing call, before anything else can overwrite errno.
std::error_code LastError() { return {errno, std::generic_category()}; }

// Retries after signals and continues after partial writes; a write returning zero would otherwise
// loop forever, so it is reported as a full disk.
std::error_code WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        if (n == 0) return std::make_error_code(std::errc::no_space_on_device);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace

std::optional<std::string> ReadFileText(const std::filesystem::path& path) {
    std::error_code ec;
    // An error from is_directory only means "not a directory" here; open then decides.
    if (std::filesystem::is_directory(path, ec)) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        // End of file; an empty file yields an empty string, not nullopt.
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return std::nullopt;  // a directory opens but cannot be read
    const auto text = ReadFileText(path);
    if (!text) return std::nullopt;
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

std::error_code WriteFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> data,
                                bool durable) {
    // The temporary file sits in the target's folder, so the rename stays on one file system and
    // replaces the target in a single step.
    const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    char suffix[32];
    // E.g. users.ini with the draw 0x1a2b3c4d becomes .users.ini.1a2b3c4d.tmp~, hidden beside the
    // target.
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp~", GetRandom().Next32());
    const auto tmp = dir / ("." + path.filename().string() + suffix);
    // O_EXCL refuses an existing name, so a leftover or concurrent temporary is never reused; the
    // call fails instead.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return LastError();
    std::error_code ec = WriteAll(fd, data.data(), data.size());
    if (!ec && durable && ::fsync(fd) != 0) ec = LastError();
    // A close failure can report a delayed write error, so it counts unless an earlier error is
    // already kept.
    if (::close(fd) != 0 && !ec) ec = LastError();
    if (!ec) {
        // Keep the permissions of the file being replaced.
        struct stat st{};
        // When there is no old file, the temporary keeps the 0644 of its creation, less the umask.
        if (::stat(path.c_str(), &st) == 0) ::chmod(tmp.c_str(), st.st_mode & 07777);
        if (::rename(tmp.c_str(), path.c_str()) != 0) ec = LastError();
    }
    // Any failure removes the temporary; the target was not renamed over, so it is unchanged.
    if (ec) ::unlink(tmp.c_str());
    return ec;
}

std::error_code WriteFileAtomic(const std::filesystem::path& path, std::string_view data, bool durable) {
    return WriteFileAtomic(
        path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
        durable);
}

std::error_code AppendFile(const std::filesystem::path& path, std::string_view data) {
    // O_APPEND makes every write land at the current end of the file, even with other writers
    // open.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return LastError();
    std::error_code ec = WriteAll(fd, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    ::close(fd);
    return ec;
}

}  // namespace common
