#pragma once
// The root object of the server (class MailVyx), the one class that clients create, and the server
// identifier it reports.
#include <cstdint>

#include "adminserver/typelib/admserver_base.h"

namespace admserver {

// A random 32-bit value drawn once per process, at its start.
int32_t ServerIdentifier();

class TMailVyx : public MailVyxBase {
public:
    com::HRESULT get_OleServerID(int32_t* value) override;
};

}  // namespace admserver
