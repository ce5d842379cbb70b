#include "e2e/AutoAnswer.h"

#include "platform/prompt.h"

#include <cstdlib>

void InstallAutoAnswers(int answer, std::function<void(const std::string&)> log)
{
    InstallAutoAnswers(answer, std::move(log), {});
}

void InstallAutoAnswers(int answer, std::function<void(const std::string&)> log, std::set<std::string> run)
{
    plat::SetPromptHandler([answer, log = std::move(log), run = std::move(run)](const plat::PromptRequest& r) {
        auto say = [&log](const std::string& line) {
            if (log)
                log(line);
        };
        switch (r.kind) {
        case plat::PromptRequest::Message:
            say("MESSAGE " + r.text);
            return answer > 0 ? answer : IDOK;
        case plat::PromptRequest::Dialog:
            if (run.count(r.dialog) && r.run) {
                say("DIALOG RUN " + r.dialog);
                int result = r.run();
                say("DIALOG END " + r.dialog + " " + std::to_string(result));
                return result;
            }
            say("DIALOG " + r.dialog);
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

std::set<std::string> RunDialogsFromEnvironment()
{
    std::set<std::string> names;
    const char* value = std::getenv("TESSORA_RUN_DIALOGS");
    std::string list = value ? value : "";
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!name.empty())
            names.insert(name);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return names;
}
