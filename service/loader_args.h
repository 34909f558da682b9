#pragma once
// The loader's argument table and its own switches. The table is what the engine start receives as its
// argument count and vector, so it is bounded: 30 entries, 259 characters a word, whatever the input.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace service {

inline constexpr std::size_t kMaxArgs = 30;
inline constexpr std::size_t kMaxWordChars = 259;
inline constexpr std::size_t kMaxRestartChars = 259;
inline constexpr int kRestartParseResult = 99;

class ArgTable {
public:
    ArgTable() = default;
    ArgTable(const ArgTable&) = delete;
    ArgTable& operator=(const ArgTable&) = delete;

    // Puts a copy of the word (cut to kMaxWordChars) at index; the count becomes index + 1 when that
    // is more. An index past the table is refused and changes nothing.
    bool Set(std::size_t index, std::string_view word);
    void Clear();
    std::size_t Count() const { return words_.size(); }
    const std::string& operator[](std::size_t index) const { return words_.at(index); }
    // The vector handed to the engine: Count() pointers followed by a null. Valid until the table
    // changes.
    char** Argv();

private:
    std::vector<std::string> words_;
    std::vector<char*> argv_;
};

// Splits text into blank-separated words, a blank inside double quotes not separating; a word that
// begins and ends with a double quote loses both. The words go to the table from index start on;
// words that find no room are dropped. Returns the number of words stored.
std::size_t SplitCommandLine(std::string_view text, ArgTable& table, std::size_t start);

// True when text begins with name, without regard to case; value then holds the rest with blanks,
// tabs, CR and LF removed from both ends.
bool MatchSwitch(std::string_view name, std::string_view text, std::string* value);

struct LoaderSwitches {
    bool debug = false;
    bool w9x = false;
    int restartKind = 0;  // 1 restart the service (S), 0 restart by a program (E)
    bool restartGiven = false;
    std::string restartCommand;
    std::string restartDir;
};

using TraceFn = std::function<void(const std::string&)>;

// Reads the loader's switches from entries 1 on. Each switch is traced as it is seen, through
// trace (which may consult switches.debug, already updated by an earlier DBG). Returns 99 when a
// restart switch carried a command, else 0.
int ParseLoaderSwitches(const ArgTable& table, LoaderSwitches& switches, const TraceFn& trace);

}  // namespace service
