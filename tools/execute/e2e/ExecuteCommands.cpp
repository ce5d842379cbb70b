// execute-e2e's own commands:
//   clickhref <href>   clicks the page's link whose href is exactly <href>
//   url                the address of the page shown
//   title              the title of the page shown, as it is now
//   size               "<width>x<height> fixed" or "... sizable"
#include "tools/common/e2e/ToolControl.h"
#include "tools/execute/LauncherWnd.h"

#include "e2e/JsString.h"
#include "e2e/TestControl.h"

#include <QApplication>
#include <QWebEngineView>

namespace {

CLauncherWnd* Launcher()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = dynamic_cast<CLauncherWnd*>(w))
            return l;
    return nullptr;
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
