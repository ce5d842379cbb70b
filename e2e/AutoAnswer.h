// Automatic answers for an end-to-end variant: nothing waits for an
// operator. Every message box gets `answer` (IDOK when 0 or less), every
// modal dialog is cancelled without running, and each request is reported to
// `log` as "MESSAGE <text>", "DIALOG <name>" or "BEEP".
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace plat {
struct PromptRequest;
}

// A program's own way with some dialogs: an answer when it ran one, none to
// leave it to the automatic answer.
using DialogRunner = std::function<std::optional<int>(const plat::PromptRequest&)>;

void InstallAutoAnswers(int answer, std::function<void(const std::string&)> log, DialogRunner dialogs = nullptr);

// The answer TESSORA_AUTO_ANSWER asks for; none when it is not set.
std::optional<int> AutoAnswerFromEnvironment();
