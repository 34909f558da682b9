/*
 * Checks the event message table in Czech and English, how an event is rendered from it, and where
 * and how the loader trace file is written. The trace tests also pin the time-stamp form and the
 * cut of an overlong line.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "common/testsupport/temp_root.h"
#include "compat/win/paths.h"
#include "service/event_texts.h"
#include "service/loader_trace.h"

namespace service {
namespace {

TEST(MessageTable, CzechAndEnglishTexts) {
    EXPECT_EQ(*MessageText(0), "%1.\r\n");
    EXPECT_EQ(*MessageText(1),
              "Chyba při čtení konfiguračního souboru poštovního úřadu MVYX.EMI. Soubor neexistuje nebo je vadný.\r\n");
    EXPECT_EQ(*MessageText(2), "Chyba při inicializaci Winsock rozhraní.\r\n");
    EXPECT_EQ(*MessageText(3), "Program není korektně nainstalován.\r\n");
    // The high id 0xC00000FF is expected to give the same text as id 0.
    EXPECT_EQ(*MessageText(0xC00000FF), "%1.\r\n");
    EXPECT_EQ(*MessageText(2, kLangEnglish), "Unable to initialize Winsock.\r\n");
    EXPECT_FALSE(MessageText(5));
    EXPECT_FALSE(MessageText(8));

    // Rendering puts the insert in place of %1 and drops the CR LF that ends each table text. An
    // id with no text renders empty.
    EXPECT_EQ(RenderEvent(0, std::string("Service MailVyx started")), "Service MailVyx started.");
    EXPECT_EQ(RenderEvent(1, std::nullopt),
              "Chyba při čtení konfiguračního souboru poštovního úřadu MVYX.EMI. Soubor neexistuje nebo je vadný.");
    EXPECT_EQ(RenderEvent(8, std::nullopt), "");
}

TEST(LoaderTrace, PathBesideTheProgram) {
    testsupport::TempRoot root;
    // The log is named mxhubldr.log in lower case and sits beside the program. Windows paths come
    // back with forward slashes, and an empty path falls back to drive C's folder.
    EXPECT_EQ(TracePathFor("/opt/mail/bin/mxhubldr"), "/opt/mail/bin/mxhubldr.log");
    EXPECT_EQ(TracePathFor("C:\\MAIL\\MXHUBLDR.EXE"), "C:/MAIL/mxhubldr.log");
    EXPECT_EQ(TracePathFor("mxhubldr"), "mxhubldr.log");
    EXPECT_EQ(TracePathFor(""), win::DriveFolder('c') / "mxhubldr.log");
}

TEST(LoaderTrace, WritesOnlyInDebugModeWithUtcStamp) {
    testsupport::TempDir dir;
    LoaderTrace trace;
    trace.SetProgramPath((dir / "mxhubldr").string());
    trace("Argument %s.\n", "-DBG");
    // Nothing is written until debug mode is on.
    EXPECT_FALSE(std::filesystem::exists(dir / "mxhubldr.log"));
    trace.SetDebug(true);
    trace("Debug mode on.\n");
    trace("%s\n", std::string(2000, 'x').c_str());
    std::string text = testsupport::ReadFile(dir / "mxhubldr.log");
    std::regex line1(R"(^\d\d:\d\d:\d\d\.\d\d\d Debug mode on\.\n)");
    EXPECT_TRUE(std::regex_search(text, line1)) << text;
    // The second line is cut to its room and so loses its line feed.
    auto second = text.substr(text.find('\n') + 1);
    // Each line starts with the 12-character stamp HH:MM:SS.mmm and a space. The cut line is
    // therefore 13 characters plus the text room.
    EXPECT_EQ(second.size(), 13 + kMaxTraceChars);
    EXPECT_EQ(second.back(), 'x');
}

}  // namespace
}  // namespace service
