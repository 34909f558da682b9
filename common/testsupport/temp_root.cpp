/*
 * Test helpers. TempDir makes a unique directory under the system temp path and deletes it with
 * all its contents when destroyed. TempRoot points the root environment variable at such a
 * directory for its lifetime, then restores the earlier value or unsets it. WriteFile and ReadFile
 * move whole files as bytes.
 */
#include "common/testsupport/temp_root.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "mailvyx-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so templ holds the created path afterwards.
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner access is granted first, because a test may have made directories read-only and
    // remove_all could not then delete their entries. Errors go to ec, so the destructor does not
    // throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

TempRoot::TempRoot() {
    if (const char* prev = std::getenv("MAILVYX_ROOT")) {
        previous_ = prev;
        hadPrevious_ = true;
    }
    setenv("MAILVYX_ROOT", dir_.path().c_str(), 1);
}

TempRoot::~TempRoot() {
    if (hadPrevious_)
        setenv("MAILVYX_ROOT", previous_.c_str(), 1);
    else
        unsetenv("MAILVYX_ROOT");
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    // Missing parent directories are created, so tests can write nested paths directly.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testsupport
