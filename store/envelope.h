#pragma once
// New envelopes for messages the store writes: the core's preparation (sender, date, a new message
// number of the office) and the preparation for a given sending user, with the office's fixed sender
// where one is configured. The envelope is the core's 430-byte record (outside/wmcore/envelope.h).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "outside/wmcore/envelope.h"

namespace store {

// The core's preparation with its trace; 0, or the core's code (25 when no message number could be
// drawn).
int PrepareEnvelope(std::span<std::uint8_t, wmcore::kEnvelopeSize> envelope, std::uint8_t mark1, std::uint8_t mark2);
// The user's mail name, empty when the office does not know the user.
std::string GetMailUserName(std::string_view userId);
// An envelope for a message sent by `senderId` (cut to 8): prepared by the core, then the sender's id
// and mail name; with a fixed sender configured, that sender's id and name and the fixed-sender mark.
// 0, or the preparation's code.
int PrepareEnvelopeForUser(std::span<std::uint8_t, wmcore::kEnvelopeSize> envelope, std::string_view senderId,
                           std::uint8_t mark1, std::uint8_t mark2);

}  // namespace store
