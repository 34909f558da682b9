/*
 * Service-build forms of engine routines: the configuration lookup in msvyx.ini, the in-place
 * splitting of gateway text, the gateway argument list, and the gateway text callbacks. The two
 * log writers sit in atomics set by SetGateLogWriters, so a callback on the gateway thread uses
 * whichever writer was installed last. While a writer is null its lines are dropped.
 */
#include "service/svc_variants.h"

#include <atomic>
#include <cctype>
#include <charconv>

#include "compat/win/ini.h"
#include "compat/win/paths.h"

namespace service {
namespace {

// Every byte up to and including the blank counts as white space, so tabs, CR and LF are trimmed
// too.
std::string_view TrimControls(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::atomic<void (*)(const char*)> g_logEvent{nullptr};
std::atomic<void (*)(const char*)> g_logToFileOnly{nullptr};

// The text is always split in place, even when there is no writer to receive the lines.
void WriteLines(char* text, void (*writer)(const char*)) {
    if (!text) return;
    try {
        for (const char* line : SplitGateLines(text))
            if (writer) writer(line);
    } catch (...) {
        // Nothing may reach the gateway core's thread.
    }
}

}  // namespace

int FindConfigByNameSvc(std::string& name, std::string_view officeDir) {
    name = std::string(TrimControls(name));
    const std::string file = win::IncludeTrailingBackslash(officeDir) + "msvyx.ini";
    for (const std::string& section : win::GetPrivateProfileSectionNames(file)) {
        if (!StartsWithNoCase(section, "GVYXPC")) continue;
        std::string value = win::GetPrivateProfileString(section, "KonfigName", "", file);
        // Both names are trimmed and then compared exactly, so the comparison is case-sensitive.
        if (TrimControls(value) != name) continue;
        // At most three characters follow the six-letter prefix. "GVYXPC12" gives "12", and a bare
        // "GVYXPC" gives empty digits, which fails the parse and yields 1.
        std::string_view digits = std::string_view(section).substr(6, 3);
        int number = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // A section number that is no group (0, negative, or text) must not pass for "not found".
        if (ec != std::errc() || end != digits.data() + digits.size() || number < 1 || number > 999) return 1;
        return number;
    }
    return kConfigNotFound;
}

std::vector<const char*> SplitGateLines(char* text) {
    std::vector<const char*> lines;
    char* p = text;
    for (;;) {
        char* q = p;
        while (*q && *q != '\r' && *q != '\n') ++q;
        lines.push_back(p);
        if (!*q) break;
        char first = *q;
        *q = '\0';
        ++q;
        // CR LF and LF CR each count as one line end. CR CR or LF LF ends two lines, the second of
        // them empty: "a\r\rb" gives "a", "" and "b".
        if ((*q == '\r' || *q == '\n') && *q != first) {
            *q = '\0';
            ++q;
        }
        // A line end at the very end of the text stops here, so "a\n" yields only "a".
        if (!*q) break;
        p = q;
    }
    return lines;
}

std::vector<std::string> BuildGateArgs(std::string_view programPath, std::string_view officeDir, int group,
                                       const std::vector<std::string>& processArgs) {
    std::vector<std::string> args{std::string(programPath), "/emi:" + std::string(officeDir)};
    // Group 1 is the default, so no /cg: switch is passed for it.
    if (group != 1) args.push_back("/cg:" + std::to_string(group));
    // Index 0 is the process's own program name and is skipped. The 32-entry limit counts the two
    // or three fixed entries as well.
    for (std::size_t i = 1; i < processArgs.size() && args.size() < kMaxGateArgs; ++i) {
        const std::string& a = processArgs[i];
        if (a.empty() || (a[0] != '-' && a[0] != '/')) continue;
        // Only the slash forms are dropped, so "-CG:2" still reaches the gateway.
        if (StartsWithNoCase(a, "/CG:") || StartsWithNoCase(a, "/CN:") || StartsWithNoCase(a, "/EMI:")) continue;
        args.push_back(a);
    }
    return args;
}

void SetGateLogWriters(const GateLogWriters& writers) {
    g_logEvent = writers.logEvent;
    g_logToFileOnly = writers.logToFileOnly;
}

void GateShowTextSvc(char* text) { WriteLines(text, g_logEvent.load()); }
void GateWriteTextSvc(char* text) { WriteLines(text, g_logToFileOnly.load()); }
void GateErrorTextSvc(char* text) { WriteLines(text, g_logEvent.load()); }

}  // namespace service
