/*
 * Implements the root object's server-identifier property: a random value drawn on first use of
 * ServerIdentifier, then the same for the whole process.
 */
#include "adminserver/root_object.h"

#include "adminserver/method_frame.h"
#include "common/clock.h"

namespace admserver {

int32_t ServerIdentifier() {
    static const int32_t id = static_cast<int32_t>(common::GetRandom().Next32());
    return id;
}

com::HRESULT TMailVyx::get_OleServerID(int32_t* value) {
    return frame::Run([&] { *value = ServerIdentifier(); });
}

}  // namespace admserver
