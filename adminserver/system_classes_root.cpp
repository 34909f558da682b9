#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>

#include "adminserver/memory_classes_root.h"
#include "common/atomic_file.h"
#include "common/data_root.h"

namespace admserver {
namespace {

// HKEY_CLASSES_ROOT kept in one file under the data root. Every operation reads the file afresh
// and every change rewrites it whole, under an exclusive lock, so that two processes never lose
// each other's changes.
class FileClassesRoot : public ClassesRoot {
public:
    bool SetString(const std::string& key, const std::string& name, const std::string& value) override {
        return Change([&](MemoryClassesRoot& m) { return m.SetString(key, name, value); });
    }
    std::optional<std::string> GetString(const std::string& key, const std::string& name) override {
        return Read().GetString(key, name);
    }
    bool KeyExists(const std::string& key) override { return Read().KeyExists(key); }
    bool ValueExists(const std::string& key, const std::string& name) override {
        return Read().ValueExists(key, name);
    }
    bool HasSubKeys(const std::string& key) override { return Read().HasSubKeys(key); }
    bool DeleteKey(const std::string& key) override {
        return Change([&](MemoryClassesRoot& m) { return m.DeleteKey(key); });
    }
    bool DeleteValue(const std::string& key, const std::string& name) override {
        return Change([&](MemoryClassesRoot& m) { return m.DeleteValue(key, name); });
    }

    void BeginUpdate() override {
        if (depth_++ > 0) return;
        lock_ = std::make_unique<Lock>();
        cache_ = Load();
        dirty_ = false;
    }
    void EndUpdate() override {
        if (depth_ == 0 || --depth_ > 0) return;
        if (dirty_) common::WriteFileAtomic(Path(), cache_.Serialize());
        lock_.reset();
    }

private:
    static std::filesystem::path Path() { return common::DataDir("registry") / "HKEY_CLASSES_ROOT.admserver"; }

    class Lock {
    public:
        Lock() {
            fd_ = ::open((Path().string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd_ >= 0) ::flock(fd_, LOCK_EX);
        }
        ~Lock() {
            if (fd_ >= 0) ::close(fd_);
        }

    private:
        int fd_ = -1;
    };

    static MemoryClassesRoot Load() {
        MemoryClassesRoot m;
        if (auto bytes = common::ReadFileBytes(Path())) m.Parse(std::string(bytes->begin(), bytes->end()));
        return m;
    }

    MemoryClassesRoot Read() {
        if (depth_ > 0) return cache_;
        Lock lock;
        return Load();
    }

    template <class F>
    bool Change(F f) {
        if (depth_ > 0) {
            bool r = f(cache_);
            dirty_ = dirty_ || r;
            return r;
        }
        Lock lock;
        MemoryClassesRoot m = Load();
        bool r = f(m);
        if (r && common::WriteFileAtomic(Path(), m.Serialize())) return false;
        return r;
    }

    int depth_ = 0;
    std::unique_ptr<Lock> lock_;
    MemoryClassesRoot cache_;
    bool dirty_ = false;
};

}  // namespace

std::unique_ptr<ClassesRoot> SystemClassesRoot() { return std::make_unique<FileClassesRoot>(); }

}  // namespace admserver
