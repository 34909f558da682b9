/*
 * Holds the loader's message table of identifier, Czech text and English text, and looks a text up
 * by identifier. RenderEvent builds on MessageText: it strips the closing CR LF and replaces each
 * %1 with the insertion string.
 */
#include "service/event_texts.h"

namespace service {
namespace {

struct Entry {
    std::uint32_t id;
    std::string_view czech;
    std::string_view english;
};

constexpr Entry kTable[] = {
    {kEventInsertion, "%1.\r\n", "%1.\r\n"},
    {kEventOfficeConfig,
     "Chyba při čtení konfiguračního souboru poštovního úřadu MVYX.EMI. Soubor neexistuje nebo je vadný.\r\n",
     "Unable to read PO configuration from the path specified.\r\n"},
    {kEventWinsock, "Chyba při inicializaci Winsock rozhraní.\r\n", "Unable to initialize Winsock.\r\n"},
    {kEventNotInstalled, "Program není korektně nainstalován.\r\n", "Program is not correctly installed.\r\n"},
    {kEventErrorInsertion, "%1.\r\n", "%1.\r\n"},
};

}  // namespace

std::optional<std::string_view> MessageText(std::uint32_t id, std::uint16_t language) {
    for (const auto& e : kTable)
        if (e.id == id) return language == kLangEnglish ? e.english : e.czech;
    return std::nullopt;
}

std::string RenderEvent(std::uint32_t id, const std::optional<std::string>& insertion, std::uint16_t language) {
    auto text = MessageText(id, language);
    // An identifier outside the table, such as start code 5 used as an event identifier, shows
    // only the insertion, or an empty text when there is none.
    if (!text) return insertion.value_or(std::string());
    std::string out;
    std::string_view t = *text;
    if (t.size() >= 2 && t.substr(t.size() - 2) == "\r\n") t.remove_suffix(2);
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Only %1 is a placeholder, and ++i skips its digit; a lone % or %2 is copied as it
        // stands, so "%1." with insertion "Service X started" gives "Service X started.".
        if (t[i] == '%' && i + 1 < t.size() && t[i + 1] == '1') {
            out += insertion.value_or(std::string());
            ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

}  // namespace service
