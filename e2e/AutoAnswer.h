// Automatic answers for an end-to-end variant: nothing waits for an
// operator. Every message box gets `answer` (IDOK when 0 or less), every
// modal dialog is cancelled without running, and each request is reported to
// `log` as "MESSAGE <text>", "DIALOG <name>" or "BEEP".
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

void InstallAutoAnswers(int answer, std::function<void(const std::string&)> log);
// The same, but the dialogs named in `run` are run (reported as "DIALOG RUN
// <name>"), so the test control can fill and close them.
void InstallAutoAnswers(int answer, std::function<void(const std::string&)> log, std::set<std::string> run);
// The names TESSORA_RUN_DIALOGS lists, separated by commas.
std::set<std::string> RunDialogsFromEnvironment();

// The answer TESSORA_AUTO_ANSWER asks for; none when it is not set.
std::optional<int> AutoAnswerFromEnvironment();
