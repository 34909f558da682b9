#pragma once
// The administration library's trace. On its own the library writes "C:\MAILVYX.ERR" when that file
// existed when the library started; a library that carries these routines (the store) routes the
// lines into its own trace instead.
#include <functional>
#include <string_view>

namespace adminlib {

using TraceSink = std::function<void(std::string_view)>;
void SetTraceSink(TraceSink sink);  // nullptr: back to the library's own file
// Library start: the switch from the file's existence and the start line.
void LoadAdminLog();
void Trace(std::string_view text);
void TraceBool(std::string_view text, bool value);

}  // namespace adminlib
