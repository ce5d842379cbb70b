#include "e2e/AutoAnswer.h"

#include "platform/prompt.h"

#include <cstdlib>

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
            if (dialogs)
                if (std::optional<int> result = dialogs(r))
                    return *result;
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
    return std::atoi(value);
}
