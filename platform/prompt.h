// The one seam for message boxes and modal dialogs. The application installs
// a handler that shows Qt dialogs (platform/qt/qtprompt.h); tests install a
// script of answers and read back what was asked. With no handler installed
// a message is written to standard error and the default answer returned, so
// nothing ever blocks without a display.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <string>
#include <vector>

// Message-box styles and answers, with their Windows values.
constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
               MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONSTOP = 0x10, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
               MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_TASKMODAL = 0x2000; // blocks every window of the program
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// The seam is one shared library for the whole process (libtessora_prompt),
// so its functions stay visible even where a library hides everything else.
#define PLAT_PROMPT_API __attribute__((visibility("default")))

namespace plat {

struct PromptRequest {
    enum Kind { Message, Dialog, Beep } kind = Message;
    std::string text;    // Windows-1252, as the program holds it
    std::string caption; // Windows-1252
    UINT style = 0;      // MB_* for messages
    std::string dialog;  // name of a modal dialog (its class), for Dialog
    void* owner = nullptr; // the owning QWidget*, when there is one
    std::function<int()> run; // for Dialog: runs the dialog and gives its result
};

using PromptHandler = std::function<int(const PromptRequest&)>;

// Installs the handler; returns the previous one.
PLAT_PROMPT_API PromptHandler SetPromptHandler(PromptHandler handler);

// Shows a message box; returns IDOK, IDYES, ...
PLAT_PROMPT_API int MessageBox(const std::string& text, const std::string& caption = {}, UINT style = MB_OK,
                               void* owner = nullptr);

// Runs a modal dialog through the seam: the handler decides (the Qt handler
// calls `run`, a test script answers without running it).
PLAT_PROMPT_API int DoModal(const std::string& dialogName, const std::function<int()>& run, void* owner = nullptr);

// The refusal beep.
PLAT_PROMPT_API void Beep();

// The answer a message box gives when nobody is there to choose: IDOK for
// MB_OK and MB_OKCANCEL, IDYES for the yes/no styles, IDRETRY for
// MB_RETRYCANCEL, IDABORT for MB_ABORTRETRYIGNORE.
PLAT_PROMPT_API int DefaultAnswer(UINT style);

// Test helper: answers each request in turn from `answers` (the last one
// repeats; none given: the default answer of the style, IDCANCEL for a
// dialog), and records every request. A beep is recorded but takes no
// answer. Restores the previous handler when destroyed.
class PLAT_PROMPT_API ScriptedPrompts {
public:
    explicit ScriptedPrompts(std::vector<int> answers = {IDOK});
    ~ScriptedPrompts();
    const std::vector<PromptRequest>& Asked() const { return asked_; }
    void SetAnswers(std::vector<int> answers);

private:
    std::vector<int> answers_;
    size_t next_ = 0;
    std::vector<PromptRequest> asked_;
    PromptHandler previous_;
};

} // namespace plat
