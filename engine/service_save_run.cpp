/*
 * Collects one save of all service settings and commits it to the block file and the INI file
 * together. A SaveRun starts from the engine's settings and a snapshot of the INI. The per-service
 * save functions then change Settings, stage INI edits, block writes and actions, or record a
 * refusal. Commit writes the blocks first, then replays the INI edits onto the file as it is at
 * that moment, and restores the block file if the INI write fails. Only when both writes succeed
 * does Commit publish the new state to the engine and run the staged actions.
 */
#include <algorithm>
#include <mutex>

#include "common/codepage.h"
#include "compat/win/locked_update.h"
#include "compat/win/paths.h"
#include "engine/blockfile.h"
#include "engine/engine_log.h"
#include "engine/engine_state.h"
#include "engine/service_ini.h"
#include "engine/service_settings_save.h"

namespace engine {
namespace {

// The hook lives in a function-local static, so it exists on first use; it stays empty until
// SetSaveWriteHook fills it.
SaveWriteHook& Hook() {
    static SaveWriteHook hook;
    return hook;
}

std::error_code HookError(const std::filesystem::path& file) {
    const SaveWriteHook& hook = Hook();
    // An empty hook injects no error. A hook that returns an error for a file makes Commit treat
    // that file's write as failed.
    return hook ? hook(file) : std::error_code{};
}

bool BreaksIniLine(std::string_view text) {
    // The explicit length 3 keeps the NUL in the search set; a plain literal would end at the NUL,
    // and only CR and LF would be searched for.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The text of the message that names a refused INI value.
std::string RefusedText(std::string_view section, std::string_view key) {
    return "Hodnota pro [" + std::string(section) + "] " + std::string(key) +
           " obsahuje konec řádku nebo znak NUL a nelze ji uložit. Nastavení nebylo uloženo.";
}

std::string WriteFailureText(const std::filesystem::path& file) {
    return "Chyba při zápisu do souboru \"" + file.string() + "\"! Nastavení nebylo uloženo.";
}

}  // namespace

void SetSaveWriteHook(SaveWriteHook hook) {
    Hook() = std::move(hook);
}

// Settings starts from the engine's current settings and Ini from the running configuration's
// file. Edits go into these members until Commit publishes them.
SaveRun::SaveRun() : Settings(Engine().Settings), iniFile_(ProxyIniPath()) {
    Ini = LoadProxyIni(iniFile_);
}

void TakeFlag(SaveRun& run, std::int32_t& field, bool edited, bool original) {
    // Only a changed checkbox writes the field, so every untouched field keeps its loaded value,
    // and SettingsChanged records that something differs.
    if (edited == original) return;
    field = edited ? kOn : kOff;
    run.SettingsChanged = true;
}

void TakeByteFlag(SaveRun& run, std::uint8_t& field, bool edited, bool original) {
    if (edited == original) return;
    field = edited ? 1 : 0;
    run.SettingsChanged = true;
}

void TakeOption(SaveRun& run, std::uint32_t& word, std::uint32_t bit, bool set, bool editedFlag, bool originalFlag) {
    if (editedFlag == originalFlag) return;
    // Sets or clears one bit of the option word. For example, word 0x05 with bit 0x04 and set
    // false gives 0x01.
    word = set ? (word | bit) : (word & ~bit);
    run.SettingsChanged = true;
}

void SaveRun::IniSet(std::string_view section, std::string_view key, std::string_view value) {
    // A CR, LF or NUL in any part would split or cut the rendered line, so the edit is refused and
    // neither Ini nor the edit list changes.
    if (BreaksIniLine(section) || BreaksIniLine(key) || BreaksIniLine(value)) {
        Refuse(RefusedText(section, key));
        return;
    }
    Ini.Set(section, key, value);
    // The edit is applied to the snapshot, so later reads in this run see it. It is also recorded,
    // so Commit can replay it onto the file as it then stands.
    iniEdits_.push_back({std::string(section), std::string(key), std::string(value)});
}

void SaveRun::IniEraseSection(std::string_view section) {
    Ini.EraseSection(section);
    // An edit with no key means "erase the whole section" when Commit replays it.
    iniEdits_.push_back({std::string(section), std::nullopt, {}});
}

void SaveRun::WriteBlock(std::uint32_t id, common::Bytes data) {
    blocks_.emplace_back(id, std::move(data));
}

void SaveRun::Apply(std::function<void()> action) {
    actions_.push_back(std::move(action));
}

void SaveRun::Refuse(std::string message) {
    // Only the first refusal is kept, so the reported message names the earliest problem and later
    // refusals are dropped.
    if (error_.empty()) error_ = std::move(message);
}

bool SaveRun::CheckIPListSize(std::size_t count) {
    // A count equal to kMaxIPAccessEntries is still accepted.
    if (count <= kMaxIPAccessEntries) return true;
    Refuse("Seznam IP adres může obsahovat nejvýše " + std::to_string(kMaxIPAccessEntries) +
           " položek. Nastavení nebylo uloženo.");
    return false;
}

bool SaveRun::Commit() {
    if (!error_.empty()) return false;

    // The blocks go in through one replacement under the block file's own lock, so no other writer of
    // the file can slip between them; the last staged block comes first, as single writes would leave it.
    const std::filesystem::path blockFile = BlockFileName();
    BlockFileUndo undo;
    if (!blocks_.empty()) {
        if (blockFile.empty()) {
            Refuse("Není určen soubor konfigurace. Nastavení nebylo uloženo.");
            return false;
        }
        std::vector<ConfigBlockWrite> writes;
        // Walking from newest to oldest and skipping ids already taken keeps only the last staged
        // data for each id. For example, staging 5, 5, 7 yields writes for 7 and then the second
        // 5.
        for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
            const std::uint32_t id = it->first;
            if (std::none_of(writes.begin(), writes.end(), [id](const ConfigBlockWrite& w) { return w.id == id; })) {
                writes.push_back({id, it->second});
            }
        }
        // The hook is asked first; if it reports an error, the blocks are not written at all.
        const bool failed = static_cast<bool>(HookError(blockFile)) || WriteConfigBlocks(writes, &undo) != kBlockOk;
        if (failed) {
            LogDebugMsg("Chyba 2 při zápisu do souboru \"" + blockFile.string() + "\"!");
            Refuse(WriteFailureText(blockFile));
            return false;
        }
    }

    if (!iniEdits_.empty()) {
        const std::filesystem::path iniPath = IniNativePath(iniFile_);
        std::error_code hookError;
        // The edits go onto the file as it is under the writers' lock, so keys the outside libraries
        // wrote meanwhile are kept.
        std::error_code ec =
            iniPath.empty()
                ? std::make_error_code(std::errc::no_such_file_or_directory)
                : win::UpdateFileLocked(
                      iniPath, [&](const std::optional<std::string>& old) -> std::optional<std::string> {
                          // A missing file (no old text) starts from an empty document. The file
                          // is held in CP1250 and converted to UTF-8 for parsing, then back again
                          // after rendering.
                          win::IniDocument doc =
                              old ? win::IniDocument::Parse(common::Cp1250ToUtf8(*old)) : win::IniDocument();
                          for (const IniEdit& e : iniEdits_) {
                              if (e.key) {
                                  doc.Set(e.section, *e.key, e.value);
                              } else {
                                  doc.EraseSection(e.section);
                              }
                          }
                          std::string text = common::Utf8ToCp1250(doc.Render());
                          // Returning nullopt leaves the file untouched. This happens when the
                          // rendered text equals the old text, or when the hook reports an error,
                          // which is kept in hookError for use after the update.
                          if (old && *old == text) return std::nullopt;
                          if ((hookError = HookError(iniPath))) return std::nullopt;
                          return text;
                      });
        // The locked update itself may succeed even though the hook refused the write, so the
        // hook's error is used when the update reports none.
        if (!ec) ec = hookError;
        if (ec) {
            // Put the block file back as it was, so the two files never disagree.
            if (!blocks_.empty() && RestoreConfigFile(blockFile, undo) != kBlockOk) {
                LogDebugMsg("Chyba 2 při zápisu do souboru \"" + blockFile.string() + "\"!");
            }
            // When no native path was found, the message names the configured file instead.
            Refuse(WriteFailureText(iniPath.empty() ? std::filesystem::path(iniFile_) : iniPath));
            return false;
        }
    }

    // Both files are in place: the engine and the services take the new state.
    EngineState& engine = Engine();
    // Engine state changes only after both files are written, so a failed commit leaves the
    // running engine as it was.
    engine.Settings = Settings;
    if (NewProxyAccessList) engine.ProxyAccessList = std::move(*NewProxyAccessList);
    if (NewPOP3Accounts) {
        // The POP3 account list is swapped under the same lock LoadPOP3Settings takes to read it.
        std::lock_guard lock(POP3AccountsLock());
        engine.POP3Accounts = std::move(*NewPOP3Accounts);
    }
    if (NewPresetRoutes) engine.PresetRoutes = std::move(*NewPresetRoutes);
    // Staged actions run last, when the engine already holds the new settings and lists.
    for (auto& action : actions_) action();
    return true;
}

bool SaveAllServiceSettings(TServiceSettings& s, bool apply, std::string* error) {
    if (error) error->clear();
    // With apply false, nothing is staged or written, and the call reports success with an empty
    // error.
    if (!apply) return true;
    SaveRun run;
    SaveDHCPSettings(s, apply, run);
    SaveWWWSettings(s, apply, run);
    SaveSSLSettings(s, apply, run);
    SaveLDAPSettings(s, apply, run);
    SaveSMTPSettings(s, apply, run);
    SavePOP3Settings(s, apply, run);
    SaveProxySettings(s, apply, run);
    SaveDialUpSettings(s, apply, run);
    SaveFastCGISettings(s, apply, run);
    SaveGeneralSettings(s, apply, run);
    // SaveFinalSteps runs after every service has staged its part and before anything is
    // committed.
    SaveFinalSteps(run);
    if (run.Commit()) return true;
    // The refusal or write failure is logged and also handed to the caller when an error string
    // was given.
    LogMsg("Chyba: " + run.Error());
    if (error) *error = run.Error();
    return false;
}

}  // namespace engine
