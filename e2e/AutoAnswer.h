// Automatic answers for an end-to-end variant: nothing waits for an
// operator. Every message box gets `answer` (IDOK when 0 or less), every
// modal dialog is cancelled without running, and each request is reported to
// `log` as "MESSAGE <text>", "DIALOG <name>" or "BEEP".
#pragma once

#include <functional>
#include <optional>
#include <string>

void InstallAutoAnswers(int answer, std::function<void(const std::string&)> log);

// The answer TESSORA_AUTO_ANSWER asks for; none when it is not set.
std::optional<int> AutoAnswerFromEnvironment();
