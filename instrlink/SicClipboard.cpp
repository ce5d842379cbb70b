#include "instrlink/SicClipboard.h"

#include "instrlink/InstrLink.h"
#include "platform/codepage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>

namespace instrlink {

int SetClipboardText(const std::string& cp1252)
{
    // The clipboard belongs to the GUI thread of a running application;
    // without one there is nothing to hold the text.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return SIC_ERR_CLIPBOARD;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return SIC_ERR_CLIPBOARD;
    const QString text = QString::fromStdString(plat::Cp1252ToUtf8(cp1252));
    clipboard->setText(text);
    return clipboard->text() == text ? SIC_OK : SIC_ERR_CLIPBOARD;
}

} // namespace instrlink
