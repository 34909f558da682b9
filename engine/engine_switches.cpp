/*
 * Reads the command line into the run state and the engine state. Each argument after the program
 * path is either a bare office directory, taken only while none is set yet, or a switch behind "-"
 * or "/" whose letters from the second character on are compared upper-cased; unknown switches are
 * skipped. StrToIntDef, WithTrailingSeparator and DirectoryOf are text helpers that the switch
 * reader uses and also exposes.
 */
#include "engine/engine_switches.h"

#include <charconv>
#include <cstdint>

#include "common/codepage.h"
#include "compat/win/fold.h"
#include "engine/engine_state.h"
#include "engine/run_state.h"
#include "engine/text_utils.h"

namespace engine {

namespace {

// Characters `from`..`to` (counted from 1) of `arg`, upper-cased; shorter when the argument is.
std::string UpperSlice(std::string_view arg, std::size_t from, std::size_t to) {
    // Empty when `from` lies past the end; substr clamps the end, so slice 2..4 of "/CG" gives
    // "CG".
    if (arg.size() < from) return {};
    std::string_view part = arg.substr(from - 1, to - from + 1);
    return win::UpperCase(part);
}

// The text after the prefix, e.g. "/CG:5" with prefix length 4 gives "5"; empty when nothing
// follows.
std::string_view ValueBehind(std::string_view arg, std::size_t prefixLength) {
    return arg.size() > prefixLength ? arg.substr(prefixLength) : std::string_view();
}

}  // namespace

// Parses into 64 bits so that a value outside the int range is seen and answered with `def`: "$FF"
// gives 255, "-0x10" gives -16, while "12a", "-" and "" give `def`.
int StrToIntDef(std::string_view text, int def) {
    if (text.empty()) return def;
    bool negative = false;
    std::size_t pos = 0;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        pos = 1;
    }
    int base = 10;
    if (pos < text.size() && text[pos] == '$') {
        base = 16;
        ++pos;
    } else if (text.size() > pos + 1 && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    if (pos >= text.size()) return def;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size()) return def;
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return def;
    return static_cast<int>(value);
}

std::string WithTrailingSeparator(std::string_view dir) {
    std::string out(dir);
    // A directory that already ends in either separator is returned unchanged: "/var/mail" gives
    // "/var/mail/", "C:\mail" gives "C:\mail\", and "mail" gives "mail\".
    if (!out.empty() && (out.back() == '\\' || out.back() == '/')) return out;
    bool slashesOnly = out.find('\\') == std::string::npos && out.find('/') != std::string::npos;
    out += slashesOnly ? '/' : '\\';
    return out;
}

// "a/b/c.ini" gives "a/b/", and "c.ini" gives "".
std::string DirectoryOf(std::string_view path) {
    auto cut = path.find_last_of("\\/");
    if (cut == std::string_view::npos) return {};
    return std::string(path.substr(0, cut + 1));
}

void SetOfficeDirFrom(std::string_view dir) {
    EngineRunState& e = RunState();
    e.OfficeDirArg = std::string(dir);
    // Room is kept for the separator so that the whole directory never exceeds its limit.
    std::string cut = common::CutChars(dir, kMaxOfficeDir - 1);
    std::string officeDir;
    SetBounded(officeDir, WithTrailingSeparator(cut), kMaxOfficeDir);
    SetOfficeDirText(officeDir);
}

bool IsExitSwitch(std::string_view arg) { return win::UpperCase(arg) == "/EXIT"; }

void ReadEngineSwitches(const std::vector<std::string>& args) {
    EngineRunState& e = RunState();
    // Later switches overwrite earlier ones. An "EMI:" switch sets the office directory even after
    // a bare directory has done so, but a bare directory never replaces one already set.
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg.empty()) continue;
        if (arg[0] != '-' && arg[0] != '/') {
            if (e.OfficeDirArg.empty()) SetOfficeDirFrom(arg);
            continue;
        }
        // Dispatch is on the second character, so "/cg:" and "-CG:" are read the same way.
        std::string second = UpperSlice(arg, 2, 2);
        if (second == "C") {
            std::string head = UpperSlice(arg, 2, 4);
            if (head == "CA:") {
                // A missing or unreadable value gives 1 attempt.
                e.ConnectAttempts = StrToIntDef(ValueBehind(arg, 4), 1);
            } else if (head == "CG:") {
                int group = StrToIntDef(ValueBehind(arg, 4), 1);
                // A group outside 1..99 falls back to 1 (for example "/CG:150"), yet
                // ConfigGroupGiven is still set.
                Engine().ConfigGroup = group < 1 || group > 99 ? 1 : group;
                e.ConfigGroupGiven = true;
            } else if (head == "CN:") {
                e.ConfigName = Trim(ValueBehind(arg, 4));
            }
        } else if (second == "D") {
            if (UpperSlice(arg, 2, 5) == "DBG:") {
                SetBounded(e.DebugOptions, win::UpperCase(arg.substr(4)), kMaxDebugOptions);
            }
        } else if (second == "E") {
            if (UpperSlice(arg, 2, 6) == "ETRN:") {
                SetBounded(e.ETRNDomain, ValueBehind(arg, 6), kMaxETRNDomain);
            } else if (UpperSlice(arg, 2, 5) == "EMI:") {
                SetOfficeDirFrom(ValueBehind(arg, 5));
            }
        }
    }
}

}  // namespace engine
