#pragma once
// Saving an edited TServiceSettings: each part's edited values are compared with its originals, only
// what changed is taken over, and exactly the affected services are reconfigured, restarted or stopped.
//
// A save is all or nothing. First every saver stages its changes (the new server settings, the changed
// blocks of the configuration block file, the changed keys of the proxy services' INI file, the
// engine's new lists and the service operations to run); a text that would break an INI line (a line
// break or a NUL) refuses the whole save before anything is written. Then the block file and the INI
// file are each replaced whole (the block file is put back when the INI file cannot be replaced), and
// only after both are in place do the engine's memory and the running services take the new settings.
// A save that fails leaves the files, the engine and the services as they were and says why.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/record.h"
#include "compat/win/ini.h"
#include "engine/list_blocks.h"
#include "engine/server_settings.h"
#include "engine/service_settings.h"

namespace engine {

// One save run: what the savers have staged so far.
class SaveRun {
  public:
    SaveRun();

    // Flags of the run.
    bool SettingsChanged = false;  // a field of the server settings changed: block 2 is written
    bool WebChanged = false;       // the web library is reconfigured at the end
    bool RoutesChanged = false;    // block 7 is written

    // The new server settings (a copy of the engine's, changed by the savers).
    TServerSettings Settings;
    // The proxy services' INI file as it will be written.
    win::IniDocument Ini;

    // Stages a key of the INI file; a value with a line break or a NUL refuses the save.
    void IniSet(std::string_view section, std::string_view key, std::string_view value);
    void IniEraseSection(std::string_view section);
    // Stages a block of the configuration block file (written in staging order, as single writes would).
    void WriteBlock(std::uint32_t id, common::Bytes data);
    // Stages an operation on the running services, run in staging order after the files are in place.
    void Apply(std::function<void()> action);
    // Refuses the save with this message (the first one given is kept).
    void Refuse(std::string message);
    // Refuses an IP list longer than a list block can hold; true when it fits.
    bool CheckIPListSize(std::size_t count);

    // The engine's lists to be replaced.
    std::optional<std::vector<TIPAccessEntry>> NewProxyAccessList;
    std::optional<std::vector<TPOP3Account>> NewPOP3Accounts;
    std::optional<common::Bytes> NewPresetRoutes;

    const std::string& Error() const { return error_; }
    // Writes the files, then takes the new state into the engine and runs the staged operations.
    bool Commit();

  private:
    struct IniEdit {
        std::string section;
        std::optional<std::string> key;  // none: erase the section
        std::string value;
    };
    std::string iniFile_;
    std::vector<IniEdit> iniEdits_;
    std::vector<std::pair<std::uint32_t, common::Bytes>> blocks_;
    std::vector<std::function<void()>> actions_;
    std::string error_;
};

// The savers' ways of taking an edited value into the run's settings: only when it differs from the
// original, and then the settings count as changed (block 2 is written).
template <class Field, class Value>
void Take(SaveRun& run, Field& field, const Value& edited, const Value& original) {
    if (edited == original) return;
    field = static_cast<Field>(edited);
    run.SettingsChanged = true;
}
// A 32-bit flag, stored as -1/0.
void TakeFlag(SaveRun& run, std::int32_t& field, bool edited, bool original);
// A byte flag, stored as 1/0.
void TakeByteFlag(SaveRun& run, std::uint8_t& field, bool edited, bool original);
// One bit of an option word, set to `set` when the flag that drives it changed.
void TakeOption(SaveRun& run, std::uint32_t& word, std::uint32_t bit, bool set, bool editedFlag, bool originalFlag);

// Saves and applies the record. With apply false nothing happens and the result is true. False when the
// save was refused or a file could not be replaced; `error` then gets the reason in Czech.
bool SaveAllServiceSettings(TServiceSettings& s, bool apply, std::string* error = nullptr);

// The savers, in the order SaveAllServiceSettings runs them; with apply false each does nothing.
void SaveDHCPSettings(TServiceSettings& s, bool apply, SaveRun& run);
void SaveWWWSettings(TServiceSettings& s, bool apply, SaveRun& run);
void SaveSSLSettings(TServiceSettings& s, bool apply, SaveRun& run);
void SaveLDAPSettings(TServiceSettings& s, bool apply, SaveRun& run);
void SaveSMTPSettings(TServiceSettings& s, bool apply, SaveRun& run);
void SavePOP3Settings(TServiceSettings& s, bool apply, SaveRun& run);
void SaveProxySettings(TServiceSettings& s, bool apply, SaveRun& run);
void SaveDialUpSettings(TServiceSettings& s, bool apply, SaveRun& run);
void SaveFastCGISettings(TServiceSettings& s, bool apply, SaveRun& run);
void SaveGeneralSettings(TServiceSettings& s, bool apply, SaveRun& run);
// The closing steps: reconfiguring the web library, blocks 2 and 7, the proxies' option words, the
// clients' shared memory and the administrator credential.
void SaveFinalSteps(SaveRun& run);

// Consulted before each file the save replaces; an error makes that replacement fail (tests use it to
// stand for a full disk or a write-protected folder). nullptr removes it.
using SaveWriteHook = std::function<std::error_code(const std::filesystem::path& file)>;
void SetSaveWriteHook(SaveWriteHook hook);

}  // namespace engine
