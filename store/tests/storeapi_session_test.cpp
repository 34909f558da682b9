/*
 * Opens, queries and closes a session through the loaded store library as its callers do, passing
 * and receiving strings as a length byte followed by text. The first test follows one session:
 * GetMyUserInfo and GetMailRights before and after it, a file list built and disposed, the local
 * configuration record read and freed, and raw blocks and heap strings given back. Once the
 * library is unloaded, the shared memory's live-block count must be back where it started, with no
 * free on the wrong heap. When this test loaded the library first, the trace file is checked for
 * the lines each call writes. The second test checks that each ordinal leads to the same address
 * as the export of that name.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/record.h"
#include "common/testsupport/temp_root.h"
#include "outside/sharedmm/sharedmm.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"
#include "outside/wmcore/user_lists.h"
#include "outside/wmcore/user_password.h"
#include "store/emi_record.h"
#include "store/file_list.h"
#include "store/local_config.h"
#include "store/office_config.h"
#include "store/testsupport/office_fixture.h"
#include "store/tests/storeapi_loader.h"

namespace fs = std::filesystem;
using storetest::StoreApi;

namespace {

using InitFn = std::int32_t (*)(const unsigned char*, const unsigned char*, const unsigned char*);
using InitLoggedFn = std::int32_t (*)(const unsigned char*);
using DoneFn = void (*)();
using MyUserInfoFn = std::int32_t (*)(unsigned char*, unsigned char*, std::uint32_t*, unsigned char*, unsigned char*);
using RightsFn = std::uint32_t (*)();
using AddFileFn = std::int32_t (*)(const unsigned char*, const unsigned char*, store::TFileListNode**);
using DisposeFileListFn = void (*)(store::TFileListNode**);
using LocalConfigFn = std::uint8_t (*)(std::uint8_t**);
using FreeLocalConfigFn = void (*)(std::uint8_t**);
using InstallSignatureFn = std::int32_t (*)(const unsigned char*, const unsigned char*);

// Builds a length-prefixed string as the exports take it: one length byte, then the bytes.
std::basic_string<unsigned char> Short(std::string_view bytes) {
    std::basic_string<unsigned char> out(1, static_cast<unsigned char>(bytes.size()));
    out.append(bytes.begin(), bytes.end());
    return out;
}

// Reads a length-prefixed string back: the first byte gives how many bytes follow.
std::string Text(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// A LAN office with one user, NOVAK (00001A2B), password TAJNE.
void MakeLanOffice(const fs::path& base) {
    // The office is created and closed again, so the library's InitMailVyx opens it itself.
    storetest::OfficeFixture::Reset();
    ASSERT_EQ(storetest::OfficeFixture::Create(base), 0);
    ASSERT_TRUE(wmcore::WriteAccountList(base.string(), {{"NOVAK", "00001A2B", "Jan Novák"}}));
    fs::create_directories(base / "POSTA" / "00001A2B");
    ASSERT_TRUE(wmcore::WriteUserPassword("TAJNE", (base / "POSTA" / "00001A2B").string(), "00001A2B"));
    storetest::OfficeFixture::Reset();
}

}  // namespace

TEST(StoreApiSession, OpenQueryListsAndCloseThroughTheLoadedLibrary) {
    testsupport::TempRoot root;
    const fs::path base = root.path() / "OFFICE";
    MakeLanOffice(base);
    // The trace is on when its file exists as the library loads.
    const fs::path trace = wmcore::HostPath("C:\\ZERORUR.ERR");
    fs::create_directories(trace.parent_path());
    testsupport::WriteFile(trace, "");
    // Asked before StoreApi loads the library, because the trace file must already exist at that
    // load for any trace to be written.
    const bool freshLoad = !StoreApi::AlreadyLoaded();
    // The live-block count before loading, compared once the library is unloaded at the end of the
    // block.
    const std::size_t liveBefore = SharedMemLiveBlocks();
    SharedMemResetCounters();
    {
        StoreApi api;
        auto init = api.Get<InitFn>("InitMailVyx");
        auto initLogged = api.Get<InitLoggedFn>("InitMailVyxLoggedUser");
        auto done = api.Get<DoneFn>("DoneMailVyx");
        auto myInfo = api.Get<MyUserInfoFn>("GetMyUserInfo");
        auto rights = api.Get<RightsFn>("GetMailRights");
        auto addFile = api.Get<AddFileFn>("AddFileToFileList");
        auto disposeFiles = api.Get<DisposeFileListFn>("DisposeFileList");
        auto getLocal = api.Get<LocalConfigFn>("GetUserLocalConfiguration");
        auto freeLocal = api.Get<FreeLocalConfigFn>("FreeUserLocalConfiguration");
        ASSERT_TRUE(init && initLogged && done && myInfo && rights && addFile && disposeFiles && getLocal && freeLocal);

        unsigned char login[256] = {}, full[256] = {}, office[256] = {}, officeFull[256] = {};
        std::uint32_t id = 0;
        // Without a session the result is 255 and the buffers keep their zeros.
        EXPECT_EQ(myInfo(login, full, &id, office, officeFull), 255);
        EXPECT_EQ(login[0], 0);  // nothing written without a session
        EXPECT_EQ(rights(), 0u);

        const auto dir = Short(base.string());
        // The logged-user opening is refused with 191 on this LAN office.
        EXPECT_EQ(initLogged(dir.c_str()), 191);
        // A name and password typed in lower case open the session.
        ASSERT_EQ(init(dir.c_str(), Short("novak").c_str(), Short("tajne").c_str()), 0);
        ASSERT_EQ(myInfo(login, full, &id, office, officeFull), 0);
        EXPECT_EQ(Text(login), "NOVAK");
        EXPECT_EQ(Text(full), "Jan Nov\xE1k");  // Windows-1250 at the boundary
        EXPECT_EQ(id, 0x1A2Bu);
        EXPECT_EQ(Text(office), "POSTA1");

        // A list handed out by the library and given back to its disposal export.
        store::TFileListNode* files = nullptr;
        // The first file has an empty long name, the second a long name with accents.
        ASSERT_EQ(addFile(Short("C:\\DATA\\A.TXT").c_str(), Short("").c_str(), &files), 0);
        ASSERT_EQ(addFile(Short("C:\\DATA\\B.DOC").c_str(), Short("Dlouhé jméno.doc").c_str(), &files), 0);
        ASSERT_NE(files, nullptr);
        // Each added file goes to the front of the list.
        EXPECT_EQ(Text(files->fileName), "C:\\DATA\\B.DOC");  // the newest first
        ASSERT_NE(files->next, nullptr);
        EXPECT_EQ(files->next->longName, nullptr);  // an empty long name is nil
        EXPECT_EQ(files->next->next, nullptr);
        // The nodes are shared memory blocks and are counted until they are disposed.
        EXPECT_GT(SharedMemLiveBlocks(), liveBefore);
        disposeFiles(&files);
        EXPECT_EQ(files, nullptr);

        // The session user's local configuration record, and its release.
        std::uint8_t* lek = nullptr;
        // The result is 1 and a block of kLocalConfigSize bytes; no MVYX.LEK was written into the
        // mailbox here, and the record equals the defaults.
        ASSERT_EQ(getLocal(&lek), 1);
        ASSERT_NE(lek, nullptr);
        EXPECT_EQ(SharedMemBlockSize(lek), store::kLocalConfigSize);
        const store::LocalConfiguration defaults = store::DefaultLocalConfiguration();
        EXPECT_TRUE(std::equal(defaults.begin(), defaults.end(), lek));
        freeLocal(&lek);
        EXPECT_EQ(lek, nullptr);

        // Raw blocks and heap strings, for their trace.
        using GetMemFn = void (*)(void**, std::uint32_t);
        using DisposeStrFn = void (*)(unsigned char**);
        void* block = nullptr;
        // One block and one null string are given back only for the trace lines checked below.
        api.Get<GetMemFn>("GetMemX")(&block, 300);
        api.Get<GetMemFn>("FreeMemX")(&block, 300);
        unsigned char* none = nullptr;
        api.Get<DisposeStrFn>("DisposeStrX")(&none);

        done();
        // After DoneMailVyx the session is gone again.
        EXPECT_EQ(myInfo(login, full, &id, office, officeFull), 255);
    }
    // api is destroyed with the block, so the library has been unloaded and every block it handed
    // out must have been freed by this point.
    EXPECT_EQ(SharedMemLiveBlocks(), liveBefore);
    EXPECT_EQ(SharedMemWrongFrees(), 0u);

    if (!freshLoad) return;  // the trace was switched at an earlier load
    const std::string log = testsupport::ReadFile(trace);
    // The login is logged as typed, between dollar signs, and the GetMemX lines carry the size and
    // the block address.
    for (const char* line : {"*InitMailVyx start", "User: $novak$", "LAN (SM) posta", "LAN UserID=00001A2B",
                             "Cely Init: 0", "*InitMailVyxLoggedUser start", "*GetMyUserInfo end",
                             "*DisposeFileList start", "*GetUserLocalConfiguration start", "*GetMemX start, size=300",
                             "*GetMemX end - P=", ", size=300", "*FreeMemX end", "*DisposeStrX start for P=nil",
                             "*DoneMailVyx end"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST(StoreApiSession, ExportsByOrdinal) {
    testsupport::TempRoot root;
    StoreApi api;
    using ByOrdinalFn = void* (*)(std::uint32_t);
    auto byOrdinal = api.Get<ByOrdinalFn>("StoreApiProcByOrdinal");
    ASSERT_NE(byOrdinal, nullptr);
    struct Case {
        std::uint32_t ordinal;
        const char* name;
    };
    // Each ordinal must give the address of the export with that name.
    for (const Case& c : {Case{1, "InitMailVyx"}, Case{2, "InitMailVyxLoggedUser"}, Case{3, "DoneMailVyx"},
                          Case{41, "GetMyUserInfo"}, Case{121, "FreeMemX"}, Case{194, "Err2String"},
                          Case{303, "InitMailVyxLoggedUserX"}, Case{4504, "NewStrX"}, Case{7007, "GetMemX"},
                          Case{9991, "JeEMI100"}})
        EXPECT_EQ(byOrdinal(c.ordinal), api.Get<void*>(c.name)) << c.ordinal;
    // An ordinal with no export gives null.
    EXPECT_EQ(byOrdinal(424242), nullptr);
}
