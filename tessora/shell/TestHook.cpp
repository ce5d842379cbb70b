/*
 * Serves text commands over a local socket by looking up a window of the running shell and acting
 * on it. Each connection's lines are handled in order, and each gets one reply line before the
 * next is read. The windows are looked up afresh for each command, so the socket may be opened
 * before the main window exists.
 */
#include "tessora/shell/TestHook.h"

#include "tessora/shell/MainW.h"
#include "tessora/shell/TessoraShell.h"

#include "platform/codepage.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPixmap>

namespace {

CMainW* MainWindow()
{
    return TheShell() ? TheShell()->MainWindow() : nullptr;
}

CWebWnd* FindWindow(const QString& which)
{
    CMainW* main = MainWindow();
    if (!main)
        return nullptr;
    if (which == "page")
        return main->GetCurrentPage();
    // toInt() gives 0 for a word that is not a number, so such a word also selects the main
    // window.
    switch (which.toInt()) {
    case 0:
        return main;
    case 2000:
        return &main->PageArea();
    case 2001:
        return &main->ToolbarPane();
    case 2002:
        return &main->MenuPane();
    default:
        return nullptr;
    }
}

QString Answer(const QString& line)
{
    QString cmd = line.section(' ', 0, 0);
    CMainW* main = MainWindow();
    // state and grab name no window, so they are answered before the window lookup below could
    // reject them.
    if (cmd == "state") {
        if (!main)
            return "none";
        CChildWnd* page = main->GetCurrentPage();
        return QString("page=%1 stack=%2 group=%3 started=%4 visible=%5")
            .arg(page ? page->GetPageClass()->name : "none")
            .arg(main->GetStackSize())
            .arg(main->GetPreselectedProduct())
            .arg(main->IsStarted() ? 1 : 0)
            .arg(main->isVisible() ? 1 : 0);
    }
    if (cmd == "grab") {
        // A picture of the main window as the operator sees it.
        if (!main)
            return "ERR no main window";
        return main->grab().save(line.section(' ', 1)) ? "OK" : "ERR not saved";
    }
    CWebWnd* wnd = FindWindow(line.section(' ', 1, 1));
    if (!wnd)
        return "ERR no such window";
    if (cmd == "click" || cmd == "clickhref") {
        // Queued to the page: the link then runs as an operator's click would.
        QString what = line.section(' ', 2);
        QString find = cmd == "click" ? QString("document.getElementById('%1')").arg(what)
                                      : QString("document.querySelector('a[href=\"%1\"]')").arg(what);
        // OK means the script was handed to the page, not that the element was found; a missing
        // element is skipped silently.
        return wnd->PostScript(QString("(function(){var e=%1;if(e)e.click();})()").arg(find)) ? "OK" : "ERR no page";
    }
    if (cmd == "eval")
        return wnd->RunScript(line.section(' ', 2)).toString().replace('\n', ' ');
    return "ERR unknown command";
}

} // namespace

void StartTestHook()
{
    QString path = qEnvironmentVariable("TESSORA_TEST_SOCKET");
    if (path.isEmpty())
        return;
    // A socket file left by a run that crashed would make listen() fail.
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer(qApp);
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* s = server->nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
                // One readyRead may bring several commands or half of one; an unfinished line
                // stays buffered until its line break arrives.
                while (s->canReadLine()) {
                    QString line = QString::fromUtf8(s->readLine()).trimmed();
                    QString answer;
                    // The answer is declared outside the guarded call, so it stays empty unless
                    // Answer returns.
                    plat::Guarded([&] { answer = Answer(line); });
                    s->write((answer + "\n").toUtf8());
                    s->flush();
                }
            });
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    server->listen(path);
}
