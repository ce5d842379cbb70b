/*
 * Lets a test program operate a running tool from outside. InstallVariantPrompts either keeps the
 * Qt dialogs or, when the environment gives an answer, replies to message boxes itself and traces
 * them. StartVariant opens a control on the socket named in the environment and registers the
 * commands, which reach the widgets through TopWindow and FindNamed. Replies are plain strings,
 * with "ERR" in front when a command fails.
 */
#include "tools/common/e2e/ToolControl.h"

#include "tools/common/ToolVariant.h"

#include "e2e/AutoAnswer.h"
#include "e2e/TestControl.h"

#include "platform/prompt.h"
#include "platform/qt/qtprompt.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

// Message boxes answered and written to TESSORA_TRACE (one line each);
// dialogs run, so the hook can drive them.
void Trace(const std::string& line)
{
    const char* file = std::getenv("TESSORA_TRACE");
    if (!file || !*file)
        return;
    // Opened and closed for each line, so the trace is complete up to the last prompt even if the
    // tool dies.
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// QWidget has to come last: the other widget classes derive from it, and a line edit would
// otherwise answer with its window title. Null or another kind of object gives an empty string.
QString ReadWidget(QObject* o)
{
    if (auto* e = qobject_cast<QPlainTextEdit*>(o))
        return e->toPlainText();
    if (auto* e = qobject_cast<QLineEdit*>(o))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(o))
        return c->currentText();
    if (auto* l = qobject_cast<QLabel*>(o))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->text();
    if (auto* a = qobject_cast<QAction*>(o))
        return QString("%1 enabled=%2 checked=%3").arg(a->text()).arg(a->isEnabled()).arg(a->isChecked());
    if (auto* w = qobject_cast<QWidget*>(o))
        return w->windowTitle();
    return {};
}

} // namespace

// A modal dialog comes first because it blocks the windows behind it. Without an active window, as
// when nothing has the focus, the first visible one serves.
QWidget* TopWindow()
{
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    if (QWidget* w = QApplication::activeWindow())
        return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow())
            return w;
    return nullptr;
}

// The top window is searched first, so a name used both in a dialog and in the window behind it
// means the dialog's. Searching for QObject finds actions as well as widgets.
QObject* FindNamed(const QString& name)
{
    QList<QWidget*> windows;
    if (QWidget* top = TopWindow())
        windows << top;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !windows.contains(w))
            windows << w;
    for (QWidget* w : windows) {
        if (w->objectName() == name)
            return w;
        if (auto* o = w->findChild<QObject*>(name))
            return o;
    }
    return nullptr;
}

// Keeps a text of several lines on one line. Backslashes are doubled, so a typed backslash
// followed by n stays distinct from a line break.
QString EscapeText(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Also takes \t, which EscapeText does not produce. Another escaped character stands for itself,
// and a lone backslash at the end is kept.
QString UnescapeText(const QString& text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            QChar n = text[++i];
            out += n == 'r' ? QChar('\r') : n == 'n' ? QChar('\n') : n == 't' ? QChar('\t') : n;
        } else {
            out += text[i];
        }
    }
    return out;
}

void InstallVariantPrompts()
{
    std::optional<int> answer = AutoAnswerFromEnvironment();
    if (!answer) {
        plat::InstallQtPromptHandler();
        return;
    }
    // Zero or a negative answer falls back to OK.
    int a = *answer > 0 ? *answer : IDOK;
    // The handler outlives this function, so the answer is captured by value.
    plat::SetPromptHandler([a](const plat::PromptRequest& r) {
        switch (r.kind) {
        case plat::PromptRequest::Message:
            Trace("MESSAGE " + r.text);
            return a;
        case plat::PromptRequest::Dialog:
            Trace("DIALOG " + r.dialog);
            return r.run ? r.run() : IDCANCEL;
        case plat::PromptRequest::Beep:
            Trace("BEEP");
            return 0;
        }
        return a;
    });
}

std::unique_ptr<QObject> StartVariant(const char* program)
{
    QString path = CTestControl::SocketFromEnvironment();
    if (path.isEmpty())
        return nullptr;
    auto control = std::make_unique<CTestControl>();
    control->SetPictureFolder(CTestControl::PicturesFromEnvironment());
    // The raw pointer stays valid when the unique_ptr is returned, since the object itself does
    // not move.
    CTestControl* ctl = control.get();
    control->Register("caption", [](const QString&) {
        QWidget* w = TopWindow();
        return w ? w->windowTitle() : QString("ERR no window");
    });
    control->Register("windows", [](const QString&) {
        QStringList titles;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                titles << w->windowTitle();
        return titles.join('|');
    });
    control->Register("grab", [ctl](const QString& file) {
        QWidget* w = TopWindow();
        if (!w)
            return QString("ERR no window");
        return ctl->Pictures().Save(file, w->grab().toImage());
    });
    control->Register("click", [](const QString& name) {
        QObject* o = FindNamed(name.trimmed());
        if (auto* a = qobject_cast<QAction*>(o)) {
            if (!a->isEnabled())
                return QString("ERR disabled");
            // The trigger waits for the event loop, as it may open a modal dialog and not return
            // until that closes. "OK" therefore means accepted, not finished.
            QTimer::singleShot(0, a, &QAction::trigger);
            return QString("OK");
        }
        if (auto* b = qobject_cast<QAbstractButton*>(o)) {
            if (!b->isEnabled())
                return QString("ERR disabled");
            QTimer::singleShot(0, b, &QAbstractButton::click);
            return QString("OK");
        }
        return QString("ERR no such item");
    });
    control->Register("select", [](const QString& args) {
        // The first word is the widget's name and the rest, blanks included, is the entry: "unit
        // Two litres" selects "Two litres".
        QString name = args.section(' ', 0, 0);
        QString item = args.section(' ', 1);
        auto* c = qobject_cast<QComboBox*>(FindNamed(name));
        if (!c)
            return QString("ERR no such list");
        int i = c->findText(item);
        if (i < 0)
            return QString("ERR no such item");
        // Acts at once, unlike a click, and emits currentIndexChanged but not activated.
        c->setCurrentIndex(i);
        return QString("OK");
    });
    control->Register("read", [](const QString& name) {
        QObject* o = FindNamed(name.trimmed());
        if (!o)
            return QString("ERR no such item");
        return EscapeText(ReadWidget(o));
    });
    // The tool's commands are added before Listen, so no request can arrive ahead of them.
    RegisterToolCommands(*control);
    QString why;
    // A socket that cannot be opened is reported on stderr and gives null, as when no control was
    // asked for.
    if (!control->Listen(path, &why)) {
        std::fprintf(stderr, "%s: no test control: %s\n", program, qPrintable(why));
        return nullptr;
    }
    return control;
}
