/*
 * Loads libstoreapi.so at run time and calls its list exports through dlsym. It checks that the
 * library's disposers release both chains the library builds and chains built with the store's own
 * node functions. Each test writes the trace file before loading the library and reads it after
 * the inner block has closed the library. It then looks for the start and end lines each export
 * writes.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/testsupport/temp_root.h"
#include "outside/wmcore/memory.h"
#include "store/address_chain.h"
#include "store/library_heap.h"
#include "store/list_nodes.h"

namespace {

using store::TMailVyxAddress;

// Searches the build tree for libstoreapi.so, the last match winning, and keeps it open for the
// object's lifetime. A missing file or failed dlopen leaves lib_ null, so Get returns null and
// Loaded is false.
class LoadedStoreApi {
public:
    LoadedStoreApi() {
        std::filesystem::path so;
        for (const auto& e : std::filesystem::recursive_directory_iterator(MAILVYX_BUILD_DIR))
            if (e.path().filename() == "libstoreapi.so") so = e.path();
        if (!so.empty()) lib_ = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~LoadedStoreApi() {
        if (lib_) dlclose(lib_);
    }
    template <typename Fn>
    Fn* Get(const char* name) const {
        return lib_ ? reinterpret_cast<Fn*>(dlsym(lib_, name)) : nullptr;
    }
    bool Loaded() const { return lib_ != nullptr; }

private:
    void* lib_ = nullptr;
};

// Writes a length byte and then the text; the text must be at most 255 bytes and fit in the field.
void SetShort(unsigned char* field, std::string_view text) {
    field[0] = static_cast<unsigned char>(text.size());
    std::memcpy(field + 1, text.data(), text.size());
}

// A chain built by the library for the caller and given back to it leaves nothing behind (the
// sanitizer's leak check at exit covers every block of it).
TEST(ListExports, AddressListHandedOutAndDisposed) {
    testsupport::TempRoot root;
    testsupport::WriteFile(root / "drives" / "c" / "ZERORUR.ERR", "");
    {
        // Scoped to the inner block, so its destructor closes the library before the trace is
        // read.
        LoadedStoreApi api;
        ASSERT_TRUE(api.Loaded()) << dlerror();
        auto* add = api.Get<std::int32_t(const TMailVyxAddress*, TMailVyxAddress**)>("AddAddressToAddressList");
        auto* dispose = api.Get<void(TMailVyxAddress**)>("DisposeAddressList");
        ASSERT_NE(add, nullptr);
        ASSERT_NE(dispose, nullptr);

        TMailVyxAddress* list = nullptr;
        unsigned char block[256] = {};
        TMailVyxAddress internet{};
        internet.userType = 'I';
        SetShort(block, "petr@example.cz");
        internet.u.addressText = block;
        unsigned char display[8];
        SetShort(display, "Petr");
        internet.displayText = display;
        // The same internet entry is added to the chain three times.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(add(&internet, &list), 0);
        TMailVyxAddress dollar{};
        dollar.userType = '$';
        // The '$' texts are allocated with wmGetMem and pass to the chain, so the test does not
        // free them.
        for (auto& t : dollar.u.dollarTexts) wmcore::wmGetMem(reinterpret_cast<void**>(&t), 256);
        ASSERT_EQ(add(&dollar, &list), 0);
        EXPECT_EQ(store::CountAddressList(list), 4);
        // Without a list variable the call fails with 5.
        EXPECT_EQ(add(&internet, nullptr), 5);

        // The disposer frees the chain and sets the variable to null; it also accepts an empty
        // chain and a null variable.
        dispose(&list);
        EXPECT_EQ(list, nullptr);
        dispose(&list);   // an empty chain
        dispose(nullptr);  // no variable: nothing happens
    }
    const std::string trace = testsupport::ReadFile(root / "drives" / "c" / "ZERORUR.ERR");
    EXPECT_NE(trace.find(" *AddAddressToAddressList start\r\n"), std::string::npos);
    EXPECT_NE(trace.find(" *DisposeAddressList start\r\n"), std::string::npos);
    EXPECT_NE(trace.find(" *DisposeAddressList end\r\n"), std::string::npos);
}

TEST(ListExports, OtherChainsGivenBack) {
    testsupport::TempRoot root;
    testsupport::WriteFile(root / "drives" / "c" / "ZERORUR.ERR", "");
    {
        LoadedStoreApi api;
        ASSERT_TRUE(api.Loaded()) << dlerror();
        auto* themes = api.Get<void(store::TBBThemeNode**)>("DisposeBulletinBoardThemeList");
        auto* notices = api.Get<void(store::TBBMessageNode**)>("DisposeBBMessageList");
        auto* marks = api.Get<void(store::TOznaceniNode**)>("DisposeOznaceniList");
        auto* lists = api.Get<void(store::TM3EntryNode**)>("DisposeM3List");
        ASSERT_TRUE(themes && notices && marks && lists);

        // Chains built here go back through the library: both sides use the same heap.
        store::TBBThemeNode* t = nullptr;
        // An 83-byte theme record with only its first byte set.
        std::uint8_t theme[83] = {1};
        ASSERT_EQ(store::AddBBThemeNode(t, theme), 0);
        ASSERT_EQ(store::AddBBThemeNode(t, theme), 0);
        themes(&t);
        EXPECT_EQ(t, nullptr);
        store::TBBMessageNode* n = nullptr;
        std::uint8_t zav[53] = {};
        ASSERT_EQ(store::AddBBMessageNode(n, zav, 1), 0);
        notices(&n);
        EXPECT_EQ(n, nullptr);
        store::TOznaceniNode* m = nullptr;
        store::TOznaceniNode mark{};
        unsigned char name[8];
        SetShort(name, "Jana");
        // The heap copy of the name passes to the mark chain, which frees it on dispose.
        mark.oznaceni = store::NewHeapString(name);
        ASSERT_EQ(store::AddOznaceniNode(m, mark), 0);
        marks(&m);
        EXPECT_EQ(m, nullptr);
        store::TM3EntryNode* l = nullptr;
        store::TM3EntryNode entry{};
        // The title points at a stack buffer, and the chain keeps its own copy, so only that copy
        // is freed.
        entry.title = name;
        ASSERT_EQ(store::AddM3EntryNode(l, entry), 0);
        lists(&l);
        EXPECT_EQ(l, nullptr);
    }
    const std::string trace = testsupport::ReadFile(root / "drives" / "c" / "ZERORUR.ERR");
    // Only the presence of each line is checked, not their order; both DisposeM3List and its in
    // lines must appear.
    for (const char* line : {" *DisposeBulletinBoardThemeList start\r\n", " *DisposeBBMessageList start\r\n",
                             " *DisposeOznaceniList start\r\n", " *DisposeOznaceniList end\r\n", " *DisposeM3List start\r\n",
                             " *DisposeM3List in end\r\n", " *DisposeM3List end\r\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line;
}

}  // namespace
