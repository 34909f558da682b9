/*
 * Checks that version texts embedded with MAILVYX_VERSION_RESOURCE can be read back from the
 * running program's own file, and that files without such texts give nothing.
 */
#include <gtest/gtest.h>

#include "common/testsupport/temp_root.h"
#include "compat/win/version.h"

MAILVYX_VERSION_RESOURCE("\\StringFileInfo\\040904E4\\FileVersion=9.87.0654");
MAILVYX_VERSION_RESOURCE("\\StringFileInfo\\040904E4\\ProductName=Zkouška");

TEST(VersionResource, ReadsTheTextsOfTheRunningProgram) {
    const auto self = win::GetModuleFileName();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(win::QueryVersionValue(self, "\\StringFileInfo\\040904E4\\FileVersion"), "9.87.0654");
    // The lookup path matches without regard to case.
    EXPECT_EQ(win::QueryVersionValue(self, "\\stringfileinfo\\040904e4\\ProductName"), "Zkouška");
    // A different block name has no entry.
    EXPECT_EQ(win::QueryVersionValue(self, "\\StringFileInfo\\04050000\\FileVersion"), std::nullopt);
}

TEST(VersionResource, FilesWithoutOneGiveNothing) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "text.txt", "no ELF here");
    // The five bytes start an ELF header but end before the header is complete.
    testsupport::WriteFile(dir / "short.bin", std::string("\x7f" "ELF\x02", 5));
    EXPECT_EQ(win::QueryVersionValue(dir / "text.txt", "\\StringFileInfo\\040904E4\\FileVersion"), std::nullopt);
    EXPECT_EQ(win::QueryVersionValue(dir / "short.bin", "\\StringFileInfo\\040904E4\\FileVersion"), std::nullopt);
    EXPECT_EQ(win::QueryVersionValue(dir / "missing", "\\StringFileInfo\\040904E4\\FileVersion"), std::nullopt);
    // A real program that lacks the embedded texts also gives nothing.
    EXPECT_EQ(win::QueryVersionValue("/bin/sh", "\\StringFileInfo\\040904E4\\FileVersion"), std::nullopt);
}
