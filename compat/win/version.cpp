/*
 * Reads one version text out of a program file on disk. The whole file is loaded, and FindSection
 * walks the 64-bit ELF section headers to find the version section by name. QueryVersionValue then
 * scans that section's NUL-separated "key=value" entries for the first one whose key matches the
 * requested sub-block, ignoring case. Every offset and size taken from the file is checked against
 * the loaded image before it is used, and a malformed header yields nothing. GetModuleFileName
 * resolves the running program's path through /proc/self/exe.
 */
#include "compat/win/version.h"

#include <elf.h>
#include <unistd.h>

#include <cstring>

#include "common/atomic_file.h"

namespace win {
namespace {

template <class T>
bool ReadAt(const std::vector<std::uint8_t>& image, std::uint64_t off, T& out) {
    // Written as two comparisons so that off + sizeof(T) is never formed and cannot overflow. For
    // example, a 10-byte image with off 8 and a 4-byte T fails because 4 > 2.
    if (off > image.size() || sizeof(T) > image.size() - off) return false;
    std::memcpy(&out, image.data() + off, sizeof(T));
    return true;
}

// The bytes of the named section of a 64-bit little-endian ELF image.
std::optional<std::string_view> FindSection(const std::vector<std::uint8_t>& image, std::string_view name) {
    Elf64_Ehdr eh{};
    // Rejects a wrong magic number, a non-64-bit class, an unexpected section header size and a
    // name-table index beyond the section count.
    if (!ReadAt(image, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum)
        return std::nullopt;
    Elf64_Shdr names{};
    // The index is widened to 64 bits before multiplying, so the offset of a header entry cannot
    // wrap.
    if (!ReadAt(image, eh.e_shoff + std::uint64_t{eh.e_shstrndx} * sizeof(Elf64_Shdr), names)) return std::nullopt;
    if (names.sh_offset > image.size() || names.sh_size > image.size() - names.sh_offset) return std::nullopt;
    const std::string_view nameTable(reinterpret_cast<const char*>(image.data() + names.sh_offset), names.sh_size);
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh{};
        if (!ReadAt(image, eh.e_shoff + std::uint64_t{i} * sizeof(Elf64_Shdr), sh)) return std::nullopt;
        // A name offset outside the name table skips that section instead of failing the search.
        if (sh.sh_name >= nameTable.size()) continue;
        // When no NUL follows the name, find returns npos and substr takes the rest of the table.
        const std::string_view secName = nameTable.substr(sh.sh_name, nameTable.find('\0', sh.sh_name) - sh.sh_name);
        // SHT_NOBITS sections occupy no bytes in the file, so a section of that type with the
        // right name is passed over.
        if (secName != name || sh.sh_type == SHT_NOBITS) continue;
        if (sh.sh_offset > image.size() || sh.sh_size > image.size() - sh.sh_offset) return std::nullopt;
        return std::string_view(reinterpret_cast<const char*>(image.data() + sh.sh_offset), sh.sh_size);
    }
    return std::nullopt;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::optional<std::string> QueryVersionValue(const std::filesystem::path& file, std::string_view subBlock) {
    const auto image = common::ReadFileBytes(file);
    if (!image) return std::nullopt;
    const auto section = FindSection(*image, ".mailvyx.version");
    if (!section) return std::nullopt;
    for (std::size_t pos = 0; pos < section->size();) {
        std::size_t end = section->find('\0', pos);
        // A last entry without a trailing NUL still counts.
        if (end == std::string_view::npos) end = section->size();
        const std::string_view entry = section->substr(pos, end - pos);
        const std::size_t eq = entry.find('=');
        // Entries without '=' are skipped, and the first match wins when a key appears twice. "K="
        // yields an empty value.
        if (eq != std::string_view::npos && EqualNoCase(entry.substr(0, eq), subBlock))
            return std::string(entry.substr(eq + 1));
        // The new pos can pass the end of the section, which ends the loop.
        pos = end + 1;
    }
    return std::nullopt;
}

std::filesystem::path GetModuleFileName() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Gives an empty path when the link cannot be read.
    return ec ? std::filesystem::path() : p;
}

}  // namespace win
