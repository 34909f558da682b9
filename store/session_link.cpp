#include "store/session_link.h"

#include "outside/wmcore/session.h"
#include "store/debug_log.h"

namespace store {

void WriteTrace(std::string_view text) { WriteDebugLog(text); }

void SetErrorFileName(std::string_view storePath) { wmcore::wmSetErrorFileName(storePath); }

}  // namespace store
