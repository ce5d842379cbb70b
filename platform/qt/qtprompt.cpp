/*
 * Turns prompt requests into Qt message boxes, dialog runs and beeps. The installed handler checks
 * that a QApplication exists, moves the request to its thread when needed and passes it to Handle.
 * For messages, ShowMessage builds the box from the style bits and maps the clicked button back to
 * its Windows answer.
 */
#include "platform/qt/qtprompt.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QWidget>

namespace plat {
namespace {

// Ties a Qt button to the Windows answer it stands for.
struct ButtonSet {
    QMessageBox::StandardButton button;
    int answer;
};

// The order matters: ShowMessage picks the default button by index and falls back on the first
// entry. The list is never empty.
std::vector<ButtonSet> ButtonsOf(UINT style)
{
    switch (style & 0xF) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconOf(UINT style)
{
    // The icon is a number in these four bits, not a set of flags: 0x30 is the exclamation mark,
    // not stop and question together.
    switch (style & 0xF0) {
    case MB_ICONSTOP:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The owner arrives as void*: take it only when it is a live widget, found
// by address, so a stale or foreign pointer is never dereferenced.
QWidget* OwnerWidget(void* owner)
{
    if (!owner)
        return nullptr;
    // Only addresses are compared. The widget list belongs to the user-interface thread, which is
    // where the handler runs this.
    for (QWidget* w : QApplication::allWidgets())
        if (static_cast<void*>(w) == owner)
            return w;
    return nullptr;
}

int ShowMessage(const PromptRequest& r)
{
    QMessageBox box(OwnerWidget(r.owner));
    box.setIcon(IconOf(r.style));
    box.setWindowTitle(r.caption.empty() ? QApplication::applicationName() : ToQ(r.caption));
    box.setText(ToQ(r.text));
    std::vector<ButtonSet> set = ButtonsOf(r.style);
    QMessageBox::StandardButtons buttons;
    for (const ButtonSet& b : set)
        buttons |= b.button;
    box.setStandardButtons(buttons);
    // MB_DEFBUTTON3 is tested first and wins if both bits are set. The index may pass the end, as
    // MB_OK with MB_DEFBUTTON2 gives 1 for a single button; no default is then set here.
    size_t def = (r.style & MB_DEFBUTTON3) ? 2 : (r.style & MB_DEFBUTTON2) ? 1 : 0;
    if (def < set.size())
        box.setDefaultButton(set[def].button);
    // Escape answers Cancel where there is one, as on Windows; a box
    // without Cancel (yes/no, abort/retry/ignore) cannot be escaped.
    for (const ButtonSet& b : set)
        if (b.answer == IDCANCEL || set.size() == 1)
            box.setEscapeButton(b.button);
    // Without this bit the window modality is left to Qt.
    if (r.style & MB_TASKMODAL)
        box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const ButtonSet& b : set)
        if (clicked && clicked == box.button(b.button))
            return b.answer;
    // Reached when the box closed without one of the listed buttons: Cancel if the set has it,
    // else the first answer, such as IDYES for yes/no.
    for (const ButtonSet& b : set)
        if (b.answer == IDCANCEL)
            return IDCANCEL;
    return set.front().answer;
}

int Handle(const PromptRequest& r)
{
    switch (r.kind) {
    case PromptRequest::Beep:
        QApplication::beep();
        return 0;
    case PromptRequest::Dialog:
        // Calling an empty std::function would throw, so a dialog without `run` counts as
        // cancelled.
        return r.run ? r.run() : IDCANCEL;
    case PromptRequest::Message:
    default:
        return ShowMessage(r);
    }
}

} // namespace

void InstallQtPromptHandler()
{
    SetPromptHandler([](const PromptRequest& r) -> int {
        QCoreApplication* app = QCoreApplication::instance();
        // A console program may have only a QCoreApplication, under which widgets cannot be
        // created.
        if (!app || !qobject_cast<QApplication*>(app)) {
            // No widgets to show: the default answer, as with no handler.
            if (r.kind == PromptRequest::Message)
                return DefaultAnswer(r.style);
            return r.kind == PromptRequest::Dialog ? IDCANCEL : 0;
        }
        // A blocking queued call to the thread's own loop would deadlock, so this thread calls
        // directly.
        if (QThread::currentThread() == app->thread())
            return Handle(r);
        int answer = 0;
        // Capturing locals by reference is sound because the caller blocks until Handle returns.
        // The user-interface thread must be running its event loop and must not itself be waiting
        // for this caller, or both hang.
        QMetaObject::invokeMethod(
            app, [&] { answer = Handle(r); }, Qt::BlockingQueuedConnection);
        return answer;
    });
}

} // namespace plat
