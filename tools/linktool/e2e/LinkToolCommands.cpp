// ovLinkTool-e2e's own commands:
//   type <text>   types the text into the terminal's box, key by key
//                 (\r is Enter; \n, \\ as in read)
//   panels        "Status|Info"
#include "tools/common/e2e/ToolControl.h"
#include "tools/linktool/CommTextBox.h"
#include "tools/linktool/frmMain.h"

#include "e2e/TestControl.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// Searches the application's top-level windows by type, so it needs no pointer from main; answers
// null when no terminal window exists.
frmMain* Terminal()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<frmMain*>(w))
            return t;
    return nullptr;
}

} // namespace

void RegisterToolCommands(CTestControl& control)
{
    // Sends a press and a release for each character of the unescaped text. sendEvent delivers at
    // once, so the box has handled each key, and the text has gone through OnKeyText, before OK is
    // answered.
    control.Register("type", [](const QString& args) {
        frmMain* t = Terminal();
        if (!t)
            return QString("ERR no terminal");
        for (QChar c : UnescapeText(args)) {
            int key = c == '\r' ? int(Qt::Key_Return) : int(c.toUpper().unicode());
            QString text = c == '\r' ? QString("\r") : QString(c);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QApplication::sendEvent(t->txtComm(), &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QApplication::sendEvent(t->txtComm(), &release);
        }
        return QString("OK");
    });
    // Reads both labels in one answer, joined by a bar, for example "Connesso|Attesa comandi...".
    control.Register("panels", [](const QString&) {
        frmMain* t = Terminal();
        return t ? EscapeText(t->StatusText() + "|" + t->InfoText()) : QString("ERR no terminal");
    });
}
