/*
 * Converts between the X.400 address record and its key=value text, and bounds the record's length
 * bytes. Each field is a length byte followed by at most its width of characters at the offsets
 * given in x400.h. The text form writes non-empty fields in a fixed order, and the parser zeroes
 * the record first so that a length byte of 0 marks a free organisational-unit or DDA slot.
 */
#include "store/x400.h"

#include <algorithm>
#include <cstring>

#include "common/codepage.h"
#include "common/record.h"
#include "store/debug_log.h"
#include "store/text_helpers.h"

namespace store {
namespace {

using namespace x400;

// Offset of a field's length byte and the most characters the field may hold.
struct Field {
    std::size_t offset, width;
};

// Every length-prefixed field of the record outside the tail.
constexpr Field kFields[] = {
    {3, 16},      {20, 128},  {149, 32},    {182, 128},   {kSurname, 80}, {kGivenName, 32}, {kInitials, 16},
    {kGeneration, 16}, {OrgUnit(1), 64}, {OrgUnit(2), 64}, {OrgUnit(3), 64}, {OrgUnit(4), 64},
    {kOrganisation, 128}, {kPrmd, 16}, {kAdmd, 16}, {kCountry, 3}, {kX121, 16}, {kNumericId, 32},
    {kTerminalId, 24}, {962, 15}, {978, 40}, {DdaType(1), 16}, {DdaValue(1), 255}, {DdaType(2), 16},
    {DdaValue(2), 255}, {DdaType(3), 16}, {DdaValue(3), 255}, {DdaType(4), 16}, {DdaValue(4), 255},
    {2111, 16}, {2128, 3}, {2132, 16},
};

std::string Get(std::span<const std::uint8_t> r, std::size_t off, std::size_t width) {
    return common::RecordView(r).ShortStr(off, width);
}

void Set(std::span<std::uint8_t> r, std::size_t off, std::size_t width, std::string_view value) {
    common::RecordWriter(r).ShortStr(off, width, value);
}

// Strips blanks only, not tabs or control characters as TrimShort does.
std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

void ClampX400Record(std::span<std::uint8_t> record) {
    if (record.size() < kX400Size) return;
    for (const auto& f : kFields)
        if (record[f.offset] > f.width) record[f.offset] = static_cast<std::uint8_t>(f.width);
    // The counted form of the tail (a count byte, at most 255 of its 670 bytes) needs no cut.
    if (record[kTailForm] != 0) {
        // The other form is read as 61-byte slots from kTail, each a length byte and up to 60
        // characters; off + 61 <= kX400Size gives 11 slots, the last at 2760.
        for (std::size_t off = kTail; off + 61 <= kX400Size; off += 61)
            if (record[off] > 60) record[off] = 60;
    }
}

// With withPersonalName, a record holding surname "Novak", organisation "Firma" and country "CZ"
// gives "S=Novak;O=Firma;C=CZ;". The generation is never written out, and a DDA pair appears only
// when both type and value are non-empty.
std::string X400Address2String(std::span<const std::uint8_t> record, bool withPersonalName) {
    WriteDebugLog("*X400Address2String start");
    std::string out;
    auto add = [&](std::string_view key, std::size_t off, std::size_t width) {
        const std::string v = Get(record, off, width);
        if (!v.empty()) out += std::string(key) + "=" + v + ";";
    };
    if (withPersonalName) {
        add("S", kSurname, kSurnameLen);
        add("G", kGivenName, kGivenNameLen);
        add("I", kInitials, kInitialsLen);
    }
    add("O", kOrganisation, kOrganisationLen);
    for (int n = 1; n <= 4; ++n) add("OU" + std::to_string(n), OrgUnit(n), kOrgUnitLen);
    add("P", kPrmd, kPrmdLen);
    add("A", kAdmd, kAdmdLen);
    add("C", kCountry, kCountryLen);
    add("X.121", kX121, kX121Len);
    add("N-ID", kNumericId, kNumericIdLen);
    add("T-ID", kTerminalId, kTerminalIdLen);
    for (int n = 1; n <= 4; ++n) {
        const std::string type = Get(record, DdaType(n), kDdaTypeLen), value = Get(record, DdaValue(n), kDdaValueLen);
        if (!type.empty() && !value.empty()) out += "DDA:" + type + "=" + value + ";";
    }
    // Cut to 255 characters, so trailing pairs can be lost or cut inside.
    return common::CutChars(out, 255);
}

bool String2X400Address(std::string_view text, std::span<std::uint8_t> record) {
    // The zero fill lets freeDda and the "OU" branch take a length byte of 0 as a free slot.
    std::fill(record.begin(), record.end(), 0);
    std::string rest = Trim(common::CutChars(text, 255));
    bool result = false;
    // First DDA slot whose type is empty, 0 when all four are taken.
    auto freeDda = [&]() -> int {
        for (int n = 1; n <= 4; ++n)
            if (record[DdaType(n)] == 0) return n;
        return 0;
    };
    for (;;) {
        // The key runs to the first '=' or ':'; which one it was decides between given name and
        // generation for "G".
        const auto pos = rest.find_first_of("=:");
        if (pos == std::string::npos) break;
        const bool colonKey = rest[pos] == ':';
        std::string key = common::CutChars(Trim(rest.substr(0, pos)), 20);
        // A value ends at the next ';' or '/', which stays in rest, so the next key starts with it
        // and loses it here.
        if (!key.empty() && (key[0] == ';' || key[0] == '/')) key.erase(0, 1);
        rest.erase(0, pos + 1);
        const auto end = rest.find_first_of(";/");
        std::string value = Trim(rest.substr(0, end));
        rest.erase(0, end == std::string::npos ? rest.size() : end);
        key = ShortUpperCase(key);
        // Pairs with an empty key or value are skipped; unknown keys pass the chain below without
        // effect, and a repeated key overwrites the earlier value.
        if (key.empty() || value.empty()) continue;

        auto set = [&](std::size_t off, std::size_t width) {
            Set(record, off, width, value);
            result = true;
        };
        // "S=Novak;G=Jan;G:III" sets surname, given name and generation.
        if (key == "S" || key == "SN") set(kSurname, kSurnameLen);
        else if ((key == "G" && !colonKey) || key == "FN") set(kGivenName, kGivenNameLen);
        else if (key == "I") set(kInitials, kInitialsLen);
        else if (key == "G") set(kGeneration, kGenerationLen);
        else if (key == "O") set(kOrganisation, kOrganisationLen);
        else if (key == "OU1" || key == "O1") set(OrgUnit(1), kOrgUnitLen);
        else if (key == "OU2" || key == "O2") set(OrgUnit(2), kOrgUnitLen);
        else if (key == "OU3" || key == "O3") set(OrgUnit(3), kOrgUnitLen);
        else if (key == "OU4" || key == "O4") set(OrgUnit(4), kOrgUnitLen);
        else if (key == "OU") {
            // Fills the first empty unit of the four; when all are taken the value is dropped, yet
            // the result still becomes true.
            for (int n = 1; n <= 4; ++n) {
                if (record[OrgUnit(n)] == 0) {
                    Set(record, OrgUnit(n), kOrgUnitLen, value);
                    break;
                }
            }
            result = true;
        } else if (key == "P" || key == "PRMD" || key == "PVT") set(kPrmd, kPrmdLen);
        else if (key == "A" || key == "ADMD" || key == "PUB") set(kAdmd, kAdmdLen);
        else if (key == "C") set(kCountry, kCountryLen);
        else if (key == "X.121") set(kX121, kX121Len);
        else if (key == "N-ID") set(kNumericId, kNumericIdLen);
        else if (key == "T-ID") set(kTerminalId, kTerminalIdLen);
        else if (key == "DDA") {
            // For "DDA:type=value" the text after the colon is split at its first '='; without '='
            // nothing is set and the result is unchanged.
            const auto eq = value.find('=');
            if (eq != std::string::npos) {
                if (const int n = freeDda()) {
                    Set(record, DdaType(n), kDdaTypeLen, Trim(value.substr(0, eq)));
                    Set(record, DdaValue(n), kDdaValueLen, Trim(value.substr(eq + 1)));
                }
                result = true;
            }
        } else if (key[0] == '"') {
            const auto eq = value.find('=');
            if (eq != std::string::npos) {
                if (const int n = freeDda()) {
                    std::string type = Trim(value.substr(1, eq - 1));
                    if (!type.empty() && type.back() == '"') type.pop_back();
                    Set(record, DdaType(n), kDdaTypeLen, type);
                    Set(record, DdaValue(n), kDdaValueLen, Trim(value.substr(eq + 1)));
                }
            }
        }
    }
    return result;
}

}  // namespace store
