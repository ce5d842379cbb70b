// execute-e2e's own commands:
//   clickhref <href>   clicks the page's link whose href is exactly <href>
//   url                the address of the page shown
//   title              the title of the page shown, as it is now
//   size               "<width>x<height> fixed" or "... sizable"
//   key <text>         the operator types <text> on the page (real key events)
//   clickat <x> <y>    the operator clicks the page at <x>,<y> (real mouse events)
#include "tools/common/e2e/ToolControl.h"
#include "tools/execute/LauncherWnd.h"

#include "e2e/JsString.h"
#include "e2e/TestControl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWebEngineView>

namespace {

CLauncherWnd* Launcher()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = dynamic_cast<CLauncherWnd*>(w))
            return l;
    return nullptr;
}

// Where the operator's input goes: the widget the view renders in.
QWidget* InputTarget(CLauncherWnd* w)
{
    if (!w || !w->View())
        return nullptr;
    w->activateWindow();
    w->View()->setFocus();
    return w->View()->focusProxy() ? w->View()->focusProxy() : w->View();
}

} // namespace

void RegisterToolCommands(CTestControl& control)
{
    control.Register("clickhref", [](const QString& href) {
        CLauncherWnd* w = Launcher();
        if (!w || !w->View())
            return QString("ERR no page");
        QString script = "(function(){var a=document.querySelectorAll('a');for(var i=0;i<a.length;i++)"
                         "if(a[i].getAttribute('href')===" +
                         JsString(href) + "){a[i].click();return true;}return false;})()";
        w->View()->page()->runJavaScript(script);
        return QString("OK");
    });
    control.Register("key", [](const QString& text) {
        QWidget* target = InputTarget(Launcher());
        if (!target)
            return QString("ERR no page");
        for (const QChar c : text) {
            const int key = c.toUpper().unicode();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &press);
            QApplication::sendEvent(target, &release);
        }
        return QString("OK");
    });
    control.Register("clickat", [](const QString& args) {
        QWidget* target = InputTarget(Launcher());
        if (!target)
            return QString("ERR no page");
        const QPointF at(args.section(' ', 0, 0).toDouble(), args.section(' ', 1, 1).toDouble());
        const QPointF global = target->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        return QString("OK");
    });
    control.Register("size", [](const QString&) {
        CLauncherWnd* w = Launcher();
        if (!w)
            return QString("ERR no window");
        bool fixed = w->minimumSize() == w->maximumSize() && !(w->windowFlags() & Qt::WindowMaximizeButtonHint);
        return QString("%1x%2 %3").arg(w->width()).arg(w->height()).arg(fixed ? "fixed" : "sizable");
    });
    control.Register("title", [](const QString&) {
        CLauncherWnd* w = Launcher();
        return w && w->View() ? w->View()->title() : QString("ERR no page");
    });
    control.Register("url", [](const QString&) {
        CLauncherWnd* w = Launcher();
        return w && w->View() ? w->View()->url().toString() : QString("ERR no page");
    });
}
