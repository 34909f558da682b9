/*
 * Tests the loader's command-line handling: splitting a command line into an ArgTable, matching
 * switch prefixes, and parsing the loader switches along with the trace lines they emit. Each
 * table gets "prog" in slot 0, as in an argv, and the words are checked from slot 1 on.
 */
#include "service/loader_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace service {
namespace {

// Copies entries from the given index on, so a test can skip the program slot.
std::vector<std::string> Words(const ArgTable& t, std::size_t from = 0) {
    std::vector<std::string> out;
    for (std::size_t i = from; i < t.Count(); ++i) out.push_back(t[i]);
    return out;
}

TEST(SplitCommandLine, QuotesBlanksAndTabs) {
    struct Case {
        std::string text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b  c ", {"a", "b", "c"}},
        // A quoted office directory with a blank loses its quotes; the switch follows.
        {"\"C:\\Mail Office\\PO\" -CG:2", {"C:\\Mail Office\\PO", "-CG:2"}},
        // Quotes inside a word group the blank but stay.
        {"-EMI:\"C:\\Mail Office\\\" -DBG", {"-EMI:\"C:\\Mail Office\\\"", "-DBG"}},
        // Only blanks separate.
        {"a\tb c", {"a\tb", "c"}},
        {"\"\" x", {"", "x"}},
        {"\"", {"\""}},
        {"a\"b c\"d e", {"a\"b c\"d", "e"}},
        {"\"unterminated rest", {"\"unterminated rest"}},
    };
    for (const auto& c : cases) {
        ArgTable t;
        t.Set(0, "prog");
        // The third argument is the first slot to fill; 1 keeps "prog" in slot 0.
        SplitCommandLine(c.text, t, 1);
        EXPECT_EQ(Words(t, 1), c.words) << c.text;
    }
}

TEST(SplitCommandLine, TableAndWordsAreBounded) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "w" + std::to_string(i) + " ";
    ArgTable t;
    // The 40 words exceed the table, so the split stops at kMaxArgs and returns that count.
    EXPECT_EQ(SplitCommandLine(text, t, 0), kMaxArgs);
    ASSERT_EQ(t.Count(), kMaxArgs);
    // "w29" at index 29 shows that the kept words fill the slots in order from 0.
    EXPECT_EQ(t[29], "w29");
    // Setting a slot past the table's end reports failure instead of growing the table.
    EXPECT_FALSE(t.Set(kMaxArgs, "more"));

    ArgTable u;
    auto repeat = [](const std::string& s, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += s;
        return out;
    };
    // Words are cut by characters, never inside a letter.
    SplitCommandLine(std::string(300, 'x') + " " + repeat("ř", 300), u, 0);
    ASSERT_EQ(u.Count(), 2u);
    EXPECT_EQ(u[0], std::string(kMaxWordChars, 'x'));
    EXPECT_EQ(u[1], repeat("ř", kMaxWordChars));

    char** argv = u.Argv();
    EXPECT_STREQ(argv[0], u[0].c_str());
    // The argv array ends with a null pointer after the last word.
    EXPECT_EQ(argv[2], nullptr);
}

TEST(MatchSwitch, PrefixWithoutCaseAndTrimmedValue) {
    std::string v;
    // Only the switch name has to match, regardless of case; whatever follows it is returned as
    // the value.
    EXPECT_TRUE(MatchSwitch("DBG", "dbgX", &v));
    EXPECT_EQ(v, "X");
    // The value loses its surrounding blanks, tabs, CR and LF, but keeps its quotes.
    EXPECT_TRUE(MatchSwitch("RSTD:", "rstd: \t\"C:\\x\" \r\n", &v));
    EXPECT_EQ(v, "\"C:\\x\"");
    // The fourth characters differ ("D" against ":"), so this is no match even though both begin
    // with "RST".
    EXPECT_FALSE(MatchSwitch("RST:", "RSTD:x", &v));
    EXPECT_FALSE(MatchSwitch("DEBUG", "DEB", &v));
}

struct Parsed {
    int result;
    LoaderSwitches sw;
    std::vector<std::string> trace;
};

Parsed Parse(std::vector<std::string> args) {
    ArgTable t;
    t.Set(0, "prog");
    for (std::size_t i = 0; i < args.size(); ++i) t.Set(i + 1, args[i]);
    Parsed p;
    p.result = ParseLoaderSwitches(t, p.sw, [&](const std::string& line) { p.trace.push_back(line); });
    return p;
}

TEST(ParseLoaderSwitches, RestartSwitches) {
    auto p = Parse({"-RST:S:\"C:\\Program Files\\x.exe /a\""});
    // Result 99 appears exactly when a restart command was given.
    EXPECT_EQ(p.result, 99);
    EXPECT_TRUE(p.sw.restartGiven);
    // Kind "S" gives 1 and kind "E" gives 0, regardless of case.
    EXPECT_EQ(p.sw.restartKind, 1);
    EXPECT_EQ(p.sw.restartCommand, "C:\\Program Files\\x.exe /a");
    EXPECT_EQ(p.trace, (std::vector<std::string>{"Argument -RST:S:\"C:\\Program Files\\x.exe /a\".\n",
                                                 "p=C:\\Program Files\\x.exe /a.\n",
                                                 "rst_yes=1, rst_service=1, rst_cmd=C:\\Program Files\\x.exe /a.\n"}));

    p = Parse({"/rst:e:cmd.exe"});
    EXPECT_EQ(p.result, 99);
    EXPECT_EQ(p.sw.restartKind, 0);
    EXPECT_EQ(p.sw.restartCommand, "cmd.exe");

    // A kind without a command is kept but is no restart command.
    p = Parse({"-RST:S"});
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.sw.restartKind, 1);
    EXPECT_FALSE(p.sw.restartGiven);

    // The later -rstd wins. The trace shows that the quotes were removed from the first one.
    p = Parse({"-RSTD:\"C:\\Mail Dir\"", "-rstd:plain"});
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.sw.restartDir, "plain");
    EXPECT_EQ(p.trace[1], "rst_dir=C:\\Mail Dir\n");

    p = Parse({"-RST:S:\"" + std::string(400, 'c') + "\""});
    // The word was cut to its room before the parse: its closing quote is gone and a letter goes instead.
    EXPECT_EQ(p.sw.restartCommand, std::string(kMaxWordChars - 9, 'c'));
}

TEST(ParseLoaderSwitches, ModesAndOtherWords) {
    // "C:\PO" is not a switch and leaves no trace. "-CG:2" is traced but sets no mode. "-dbgx"
    // turns debug on by its prefix.
    auto p = Parse({"C:\\PO", "-CG:2", "-dbgx", "/W9X"});
    EXPECT_EQ(p.result, 0);
    EXPECT_TRUE(p.sw.debug);
    EXPECT_TRUE(p.sw.w9x);
    EXPECT_EQ(p.trace, (std::vector<std::string>{"Argument -CG:2.\n", "Argument -dbgx.\n", "Debug mode on.\n",
                                                 "Argument /W9X.\n", "W9X mode.\n"}));
    // "-DEBUG" on its own also turns debug on and leaves W9X mode off.
    p = Parse({"-DEBUG"});
    EXPECT_TRUE(p.sw.debug);
    EXPECT_FALSE(p.sw.w9x);
}

}  // namespace
}  // namespace service
