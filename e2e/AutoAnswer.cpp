/*
 * Turns every prompt request into an immediate return value. InstallAutoAnswers hands the platform
 * layer one handler, which logs the request and then picks the answer by kind. A dialog passes
 * through up to three stages: the program's own runner, a real run if the environment names it,
 * and otherwise IDCANCEL.
 */
#include "e2e/AutoAnswer.h"

#include "platform/prompt.h"

#include <cstdlib>
#include <set>
#include <sstream>

namespace {

// TESSORA_RUN_DIALOGS: the dialogs (class names, comma-separated, or "*")
// that are run for real, so that the test control can drive them.
bool RunsForReal(const std::string& dialog)
{
    // Filled on the first call and kept, so later changes to the variable have no effect. "A,,B"
    // gives the two names A and B.
    static const std::set<std::string> names = [] {
        std::set<std::string> out;
        if (const char* v = std::getenv("TESSORA_RUN_DIALOGS")) {
            std::stringstream ss(v);
            for (std::string item; std::getline(ss, item, ',');)
                if (!item.empty())
                    out.insert(item);
        }
        return out;
    }();
    return names.count("*") || names.count(dialog);
}

} // namespace

void InstallAutoAnswers(int answer, std::function<void(const std::string&)> log, DialogRunner dialogs)
{
    plat::SetPromptHandler([answer, log = std::move(log), dialogs = std::move(dialogs)](const plat::PromptRequest& r) {
        auto say = [&log](const std::string& line) {
            if (log)
                log(line);
        };
        switch (r.kind) {
        case plat::PromptRequest::Message:
            say("MESSAGE " + r.text);
            return answer > 0 ? answer : IDOK;
        case plat::PromptRequest::Dialog:
            say("DIALOG " + r.dialog);
            // An engaged result ends the matter even when it holds 0; only an empty optional goes
            // on to the checks below.
            if (dialogs)
                if (std::optional<int> result = dialogs(r))
                    return *result;
            if (r.run && RunsForReal(r.dialog)) {
                int result = r.run();
                say("DIALOG " + r.dialog + " " + std::to_string(result));
                return result;
            }
            return IDCANCEL;
        case plat::PromptRequest::Beep:
            say("BEEP");
            return 0;
        }
        return IDOK;
    });
}

std::optional<int> AutoAnswerFromEnvironment()
{
    const char* value = std::getenv("TESSORA_AUTO_ANSWER");
    if (!value)
        return std::nullopt;
    // Text that is not a number gives 0, which the message case turns into IDOK.
    return std::atoi(value);
}
