/*
 * Routes message boxes, modal dialogs and beeps to one process-wide handler as a PromptRequest and
 * returns its answer. Without a handler, messages and dialogs leave a line on standard error and
 * get a fixed answer. ScriptedPrompts puts itself in the handler's place for its lifetime.
 */
#include "platform/prompt.h"

#include "platform/codepage.h"

#include <cstdio>
#include <mutex>

namespace plat {
namespace {
// Guards g_handler.
std::mutex g_mutex;
PromptHandler g_handler;

// Returns a copy so that the handler runs with the mutex free; it may then prompt again or install
// another handler without deadlock.
PromptHandler Current()
{
    std::lock_guard lock(g_mutex);
    return g_handler;
}
} // namespace

// An empty handler brings back the behaviour without a display.
PromptHandler SetPromptHandler(PromptHandler handler)
{
    std::lock_guard lock(g_mutex);
    PromptHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

int DefaultAnswer(UINT style)
{
    // The low four bits hold the button set; icon and default-button bits are ignored. 0x24 gives
    // 4, MB_YESNO, so IDYES.
    switch (style & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDRETRY;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDOK;
    }
}

int MessageBox(const std::string& text, const std::string& caption, UINT style, void* owner)
{
    PromptRequest r;
    r.kind = PromptRequest::Message;
    r.text = text;
    r.caption = caption;
    r.style = style;
    r.owner = owner;
    if (PromptHandler h = Current())
        return h(r);
    // No display to ask on: say it where someone may read it, go on with
    // the answer that lets the program continue.
    std::string line = caption.empty() ? text : caption + ": " + text;
    std::fprintf(stderr, "%s\n", Cp1252ToUtf8(line).c_str());
    return DefaultAnswer(style);
}

int DoModal(const std::string& dialogName, const std::function<int()>& run, void* owner)
{
    PromptRequest r;
    r.kind = PromptRequest::Dialog;
    r.dialog = dialogName;
    r.owner = owner;
    r.run = run;
    if (PromptHandler h = Current())
        return h(r);
    // `run` is not called here, so the dialog's own code does not start.
    std::fprintf(stderr, "dialog %s not shown: no display\n", dialogName.c_str());
    return IDCANCEL;
}

void Beep()
{
    PromptRequest r;
    r.kind = PromptRequest::Beep;
    if (PromptHandler h = Current())
        h(r);
}

// The handler captures `this`, and each object restores the handler it found, so nested scripts
// must be destroyed in reverse order.
ScriptedPrompts::ScriptedPrompts(std::vector<int> answers) : answers_(std::move(answers))
{
    previous_ = SetPromptHandler([this](const PromptRequest& r) {
        asked_.push_back(r);
        if (r.kind == PromptRequest::Beep)
            return 0;
        if (answers_.empty())
            return r.kind == PromptRequest::Dialog ? IDCANCEL : DefaultAnswer(r.style);
        // With answers {IDYES, IDNO} the third request has next_ at 2, past the end, and gets IDNO
        // again.
        int answer = answers_[next_ < answers_.size() ? next_ : answers_.size() - 1];
        ++next_;
        return answer;
    });
}

ScriptedPrompts::~ScriptedPrompts()
{
    SetPromptHandler(std::move(previous_));
}

// Starts again at the first answer; the recorded requests stay.
void ScriptedPrompts::SetAnswers(std::vector<int> answers)
{
    answers_ = std::move(answers);
    next_ = 0;
}

} // namespace plat
