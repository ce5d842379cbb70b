// The clipboard of the running Qt application.
#pragma once

#include <string>

namespace instrlink {

// Puts Windows-1252 text on the clipboard: 0, or 1025 when no Qt
// application runs in this thread to take it.
int SetClipboardText(const std::string& cp1252);

} // namespace instrlink
