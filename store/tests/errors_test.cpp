/*
 * Checks store::ErrorText against a tab-separated table in the test data and against the fallback
 * text for every code outside it. It also checks the Err2String export of libstoreapi.so, which
 * gives the same texts in Windows-1250 as a length-prefixed string and writes trace lines while
 * loaded.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "common/codepage.h"
#include "common/testsupport/temp_root.h"
#include "store/errors.h"

namespace {

// The table as the texts were copied into the test data: code, tab, text.
std::map<int, std::string> LoadTable() {
    // The map is keyed by code, so a repeated code keeps its last text; a missing file leaves it
    // empty and the size check fails.
    std::map<int, std::string> table;
    std::ifstream in(std::string(MAILVYX_TEST_DATA) + "/error_texts.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto tab = line.find('\t');
        // The code is parsed from the part before the tab, and the text is the rest of the line.
        table[std::stoi(line.substr(0, tab))] = line.substr(tab + 1);
    }
    return table;
}

TEST(ErrorTexts, EveryCodeOfTheTable) {
    const auto table = LoadTable();
    // The table size is pinned so that a lost or extra line shows up.
    ASSERT_EQ(table.size(), 311u);
    for (const auto& [code, text] : table) EXPECT_EQ(store::ErrorText(code), text) << code;
    EXPECT_EQ(store::ErrorText(0), "Ok");
    EXPECT_EQ(store::ErrorText(30), store::ErrorText(48));
    EXPECT_EQ(common::CharCount(store::ErrorText(2009)), 124u);
}

TEST(ErrorTexts, CodesOutsideTheTable) {
    const auto table = LoadTable();
    // Every code from -5 to 2105 that the table lacks falls back to the prefix plus the decimal
    // code, sign included. The explicit cases below also require those codes to be absent from the
    // table.
    for (int code = -5; code <= 2105; ++code) {
        if (table.count(code)) continue;
        EXPECT_EQ(store::ErrorText(code), "Neurčitá chyba: " + std::to_string(code));
    }
    EXPECT_EQ(store::ErrorText(44), "Neurčitá chyba: 44");
    EXPECT_EQ(store::ErrorText(-1), "Neurčitá chyba: -1");
    EXPECT_EQ(store::ErrorText(2101), "Neurčitá chyba: 2101");
    EXPECT_EQ(store::ErrorText(405), "Neurčitá chyba: 405");
}

// Err2String writes a length byte followed by the text; 256 bytes hold the longest possible
// result, 255 characters.
std::string Call(void (*fn)(unsigned char*, std::int16_t), std::int16_t code) {
    unsigned char buf[256] = {};
    fn(buf, code);
    return std::string(reinterpret_cast<char*>(buf + 1), buf[0]);
}

TEST(ErrorTexts, ExportedFromTheSharedLibrary) {
    std::filesystem::path so;
    for (const auto& e : std::filesystem::recursive_directory_iterator(MAILVYX_BUILD_DIR))
        if (e.path().filename() == "libstoreapi.so") so = e.path();
    ASSERT_FALSE(so.empty());
    // With the trace file present at load, the library's start and its calls are traced.
    testsupport::TempRoot root;
    testsupport::WriteFile(root / "drives" / "c" / "ZERORUR.ERR", "");
    void* lib = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto fn = reinterpret_cast<void (*)(unsigned char*, std::int16_t)>(dlsym(lib, "Err2String"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(Call(fn, 0), "Ok");
    // Windows-1250 bytes: "Málo místa na disku".
    EXPECT_EQ(Call(fn, 89), "M\xE1lo m\xEDsta na disku");
    // Converted back from Windows-1250, the text for 2009 equals the UTF-8 text from ErrorText.
    EXPECT_EQ(common::Cp1250ToUtf8(Call(fn, 2009)), store::ErrorText(2009));
    EXPECT_EQ(Call(fn, -1), "Neur\xE8it\xE1 chyba: -1");
    EXPECT_EQ(Call(fn, 2101), "Neur\xE8it\xE1 chyba: 2101");
    fn(nullptr, 1);  // no crash
    dlclose(lib);
    // The trace is read only after dlclose, and its lines end in CR LF.
    const std::string trace = testsupport::ReadFile(root / "drives" / "c" / "ZERORUR.ERR");
    EXPECT_NE(trace.find(" ******* START ******* storeapi "), std::string::npos);
    EXPECT_NE(trace.find(" DOXHLIName: X"), std::string::npos);
    EXPECT_NE(trace.find(" *Err2String start for Err=89\r\n"), std::string::npos);
}

}  // namespace
