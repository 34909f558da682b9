#pragma once
// The server's class objects: one factory for each of the 37 classes of the type library, all
// multi-instance and free-threaded, also those the library marks as not creatable.
#include <cstdint>
#include <vector>

#include "compat/com/dispatch.h"

namespace admserver {

// A new object of the class, or none for a class the library does not have.
com::Ptr<com::IDispatch> CreateServerObject(const com::Guid& clsid);

// Registers every factory with the process's class table; suspended ones are offered only after
// com::classes::ResumeAll(). Returns the cookies.
std::vector<uint32_t> RegisterClassObjects(bool suspended);
void RevokeClassObjects(const std::vector<uint32_t>& cookies);

}  // namespace admserver
