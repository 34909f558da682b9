/*
 * Wraps the core's envelope preparation with trace lines. For a given sender, it then overwrites
 * the sender id and name in the prepared envelope, using the office's fixed sender from the core
 * configuration when one is set.
 */
#include "store/envelope.h"

#include "common/codepage.h"
#include "common/record.h"
#include "outside/wmcore/user_lists.h"
#include "store/debug_log.h"
#include "store/emi_record.h"
#include "store/session_core.h"

namespace store {
namespace {

constexpr auto kEnvelopeCp = common::CodePage::kCp852;

}  // namespace

int PrepareEnvelope(std::span<std::uint8_t, wmcore::kEnvelopeSize> envelope, std::uint8_t mark1, std::uint8_t mark2) {
    WriteDebugLog("Call wmPripravPruvodku");
    const int r = wmcore::wmPripravPruvodku(envelope.data(), mark1, mark2);
    WriteDebugLog(r == 0 ? std::string("wmPripravPruvodku Ok") : "wmPripravPruvodku Err=" + std::to_string(r));
    return r;
}

std::string GetMailUserName(std::string_view userId) {
    std::string name;
    // The id is cut to 8 characters; a failed lookup yields empty text.
    if (!wmcore::wmGetMailUserName(name, common::CutChars(userId, 8))) return {};
    return name;
}

int PrepareEnvelopeForUser(std::span<std::uint8_t, wmcore::kEnvelopeSize> envelope, std::string_view senderId,
                           std::uint8_t mark1, std::uint8_t mark2) {
    const int r = PrepareEnvelope(envelope, mark1, mark2);
    // A failed preparation returns its code and leaves the sender fields untouched.
    if (r != 0) return r;
    namespace env = wmcore::envelope;
    namespace part = wmcore::participant;
    std::string id = common::CutChars(senderId, 8);
    std::string name = GetMailUserName(id);
    std::string fixedId;
    if (const std::uint8_t* record = CoreConfig()) {
        const common::RecordView v(std::span<const std::uint8_t>(record, kEmiRecordSize));
        fixedId = v.ShortStr(emi::kFixedSenderId, 8);
        // A non-empty fixed sender id replaces both id and name, with the name taken from the
        // configured user name field (30 characters).
        if (!fixedId.empty()) {
            id = fixedId;
            name = v.ShortStr(emi::kConfiguredUserName, 30);
        }
    }
    common::RecordWriter w(envelope);
    // Each field is zeroed over its length plus one byte first, so none of the core's earlier text
    // survives a shorter value.
    w.Fill(env::kSender + part::kId, part::kIdLen + 1, 0);
    w.Fill(env::kSender + part::kName, part::kNameLen + 1, 0);
    w.ShortStr(env::kSender + part::kId, part::kIdLen, id, kEnvelopeCp);
    w.ShortStr(env::kSender + part::kName, part::kNameLen, name, kEnvelopeCp);
    if (!fixedId.empty()) w.ShortStr(env::kFixedSenderId, 8, wmcore::kFixedSenderMark, kEnvelopeCp);
    return 0;
}

}  // namespace store
