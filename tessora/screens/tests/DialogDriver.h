// Runs the named dialogs for real and lets a test act on them once they are
// up (fill a field, press a button); other prompts are answered from a
// script as plat::ScriptedPrompts does.
#pragma once

#include "platform/prompt.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <map>
#include <string>
#include <vector>

class DialogDriver {
public:
    explicit DialogDriver(std::vector<int> answers = {IDOK}) : m_answers(std::move(answers))
    {
        m_previous = plat::SetPromptHandler([this](const plat::PromptRequest& r) { return Handle(r); });
    }
    ~DialogDriver() { plat::SetPromptHandler(m_previous); }

    // What to do with the dialog of that class once it is shown.
    void On(const std::string& dialog, std::function<void(QDialog&)> act) { m_acts[dialog] = std::move(act); }
    const std::vector<plat::PromptRequest>& Asked() const { return m_asked; }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& r : m_asked)
            if (r.kind == plat::PromptRequest::Message)
                out.push_back(r.text);
        return out;
    }
    int Beeps() const
    {
        int n = 0;
        for (const auto& r : m_asked)
            n += r.kind == plat::PromptRequest::Beep;
        return n;
    }

private:
    int Handle(const plat::PromptRequest& r)
    {
        m_asked.push_back(r);
        if (r.kind == plat::PromptRequest::Beep)
            return 0;
        if (r.kind == plat::PromptRequest::Dialog) {
            auto it = m_acts.find(r.dialog);
            if (it == m_acts.end() || !r.run)
                return IDCANCEL;
            auto act = it->second;
            QTimer::singleShot(0, [act] {
                if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    act(*d);
            });
            return r.run();
        }
        int a = m_answers.empty() ? plat::DefaultAnswer(r.style) : m_answers[std::min(m_next, m_answers.size() - 1)];
        ++m_next;
        return a;
    }

    std::vector<int> m_answers;
    size_t m_next = 0;
    std::map<std::string, std::function<void(QDialog&)>> m_acts;
    std::vector<plat::PromptRequest> m_asked;
    plat::PromptHandler m_previous;
};
