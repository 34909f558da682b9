/*
 * Builds the bounded argument table that the engine start receives, and reads the loader's own
 * switches from it. SplitCommandLine fills an ArgTable through Set, which cuts each word to size
 * and drops the cached pointer vector. Argv rebuilds that vector on demand, so it has to be called
 * again after any Set or Clear. ParseLoaderSwitches walks the entries from 1 on, matches each
 * against the switch names with MatchSwitch (case-blind prefix match) and traces every switch it
 * sees.
 */
#include "service/loader_args.h"

#include <cctype>

#include "common/codepage.h"
#include "service/loader_trace.h"

namespace service {

bool ArgTable::Set(std::size_t index, std::string_view word) {
    if (index >= kMaxArgs) return false;
    // Gaps are filled with empty strings: Set(5, "x") on an empty table gives a count of 6, with
    // entries 0 to 4 empty.
    if (words_.size() <= index) words_.resize(index + 1);
    words_[index] = common::CutChars(word, kMaxWordChars);
    // The cached pointers point into words_, and changing or growing it can move those strings, so
    // the old vector is dropped and only a fresh Argv call gives valid pointers.
    argv_.clear();
    return true;
}

void ArgTable::Clear() {
    words_.clear();
    argv_.clear();
}

char** ArgTable::Argv() {
    argv_.clear();
    // The non-const std::string::data gives a writable char*, which the engine's char** vector
    // needs.
    for (auto& w : words_) argv_.push_back(w.data());
    argv_.push_back(nullptr);
    return argv_.data();
}

std::size_t SplitCommandLine(std::string_view text, ArgTable& table, std::size_t start) {
    std::size_t stored = 0;
    std::size_t index = start;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        if (pos >= text.size()) break;
        bool quoted = false;
        std::size_t begin = pos;
        // Each double quote flips the quoted state wherever it stands, so a"b c" is one word. A
        // quote that is never closed runs the word to the end of the text.
        while (pos < text.size() && (quoted || text[pos] != ' ')) {
            if (text[pos] == '"') quoted = !quoted;
            ++pos;
        }
        std::string_view word = text.substr(begin, pos - begin);
        // Only a word that begins and ends with a quote loses them: "C:\My Dir" becomes C:\My Dir,
        // while a"b c" and a lone " are kept as they are.
        if (word.size() >= 2 && word.front() == '"' && word.back() == '"') word = word.substr(1, word.size() - 2);
        // The index advances even when Set refuses, so once it reaches kMaxArgs every later word
        // is dropped and only placed words are counted.
        if (table.Set(index, word)) ++stored;
        ++index;
    }
    return stored;
}

namespace {

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsTrimmed(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsTrimmed(s.back())) s.remove_suffix(1);
    return s;
}

std::string Bounded(std::string_view s) { return common::CutChars(s, kMaxRestartChars); }

}  // namespace

bool MatchSwitch(std::string_view name, std::string_view text, std::string* value) {
    // This is a prefix match, so "DBGX" matches the name DBG. "RSTD:" does not match "RST:",
    // because its fourth character is D, not a colon.
    if (text.size() < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // The cast to unsigned char keeps toupper defined for bytes above 127.
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(name[i])))
            return false;
    }
    if (value) *value = std::string(Trim(text.substr(name.size())));
    return true;
}

int ParseLoaderSwitches(const ArgTable& table, LoaderSwitches& sw, const TraceFn& trace) {
    int result = 0;
    for (std::size_t i = 1; i < table.Count(); ++i) {
        const std::string& arg = table[i];
        // Entries that do not begin with - or / are skipped without a trace line.
        if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) continue;
        trace(FormatBounded(kMaxTraceChars, "Argument %s.\n", arg.c_str()));
        std::string_view text = std::string_view(arg).substr(1);
        std::string value;
        if (MatchSwitch("RST:", text, &value)) {
            if (!value.empty()) {
                // Only S or E changes restartKind; any other letter keeps the earlier value.
                // Example: -RST:S:"/opt/x.sh" gives value S:"/opt/x.sh", so kind is 1 and the
                // command is "/opt/x.sh".
                char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
                if (kind == 'S') sw.restartKind = 1;
                if (kind == 'E') sw.restartKind = 0;
            }
            // A command counts only when a colon follows the kind letter. A bare -RST:S sets the
            // kind but leaves restartGiven false and the result 0.
            if (value.size() >= 2 && value[1] == ':') {
                std::string_view cmd = std::string_view(value).substr(2);
                if (!cmd.empty() && cmd.front() == '"') {
                    cmd.remove_prefix(1);
                    // A leading quote is taken as paired with the last character, and both are
                    // removed.
                    if (!cmd.empty()) cmd.remove_suffix(1);
                }
                sw.restartCommand = Bounded(cmd);
                trace(FormatBounded(kMaxTraceChars, "p=%s.\n", sw.restartCommand.c_str()));
                sw.restartGiven = true;
                trace(FormatBounded(kMaxTraceChars, "rst_yes=%d, rst_service=%d, rst_cmd=%s.\n",
                                    sw.restartGiven ? 1 : 0, sw.restartKind, sw.restartCommand.c_str()));
                // Once set, the result stays 99 for the rest of the loop, whatever later entries
                // hold.
                result = kRestartParseResult;
            }
        } else if (MatchSwitch("RSTD:", text, &value)) {
            std::string_view dir = value;
            if (!dir.empty() && dir.front() == '"') {
                dir.remove_prefix(1);
                if (!dir.empty()) dir.remove_suffix(1);
            }
            sw.restartDir = Bounded(dir);
            trace(FormatBounded(kMaxTraceChars, "rst_dir=%s\n", sw.restartDir.c_str()));
        } else if (MatchSwitch("DBG", text, nullptr) || MatchSwitch("DEBUG", text, nullptr)) {
            sw.debug = true;
            trace("Debug mode on.\n");
        } else if (MatchSwitch("W9X", text, nullptr)) {
            sw.w9x = true;
            trace("W9X mode.\n");
        }
    }
    return result;
}

}  // namespace service
