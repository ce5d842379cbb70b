// A plain-text trace of what the operator would see (pages loaded, commands,
// messages, beeps), written when TESSORA_TRACE names a file. The end-to-end
// tests read it instead of guessing from the screen.
#pragma once

#include <string>

bool ShellTraceOn();
void ShellTrace(const std::string& line);
