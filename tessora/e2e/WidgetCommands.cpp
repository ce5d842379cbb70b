// The test control's "widget" command: the native controls of a page or of
// the open modal dialog, found by their object name (the control id).
//   widget <name> click            clicks it, queued as an operator's click
//   widget <name> settext <text>   an edit's text
//   widget <name> text             an edit's, combo box's or button's text
//   widget <name> select <n>       a combo box's, list's or list box's row n
//                                  (a combo box then reports the choice)
//   widget <name> count            rows of a combo box, list or list box
//   widget <name> cell <r> <c>     a report list's cell
//   widget dialog choose <folder>  the folder chooser's answer
// The modal dialog, when one is open, is searched first.
#include "tessora/e2e/TessoraCommands.h"

#include "e2e/TestControl.h"
#include "tessora/shell/ChildWnd.h"
#include "tessora/shell/MainW.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

namespace {

QWidget* FindControl(CMainW* main, const QString& name)
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (name == "dialog")
            return modal;
        if (QWidget* w = modal->findChild<QWidget*>(name))
            return w;
    }
    CChildWnd* page = main ? main->GetCurrentPage() : nullptr;
    return page ? page->findChild<QWidget*>(name) : nullptr;
}

} // namespace

void RegisterWidgetCommands(CTestControl& control, std::function<CMainW*()> mainWindow)
{
    control.Register("widget", [mainWindow](const QString& args) {
        const QString name = args.section(' ', 0, 0);
        const QString action = args.section(' ', 1, 1);
        const QString rest = args.section(' ', 2);
        QWidget* w = FindControl(mainWindow(), name);
        if (!w)
            return QString("ERR no such control");
        auto* button = qobject_cast<QAbstractButton*>(w);
        auto* edit = qobject_cast<QLineEdit*>(w);
        auto* combo = qobject_cast<QComboBox*>(w);
        auto* tree = qobject_cast<QTreeWidget*>(w);
        auto* box = qobject_cast<QListWidget*>(w);
        if (action == "click" && button) {
            QTimer::singleShot(0, button, [button] { button->click(); });
            return QString("OK");
        }
        if (action == "settext" && edit) {
            edit->setText(rest);
            return QString("OK");
        }
        if (action == "text") {
            if (edit)
                return edit->text();
            if (combo)
                return combo->currentText();
            if (button)
                return button->text();
            return QString("ERR no text");
        }
        if (action == "count") {
            if (combo)
                return QString::number(combo->count());
            if (tree)
                return QString::number(tree->topLevelItemCount());
            if (box)
                return QString::number(box->count());
            return QString("ERR no rows");
        }
        if (action == "select") {
            bool ok = false;
            int n = rest.toInt(&ok);
            if (!ok)
                return QString("ERR no row");
            if (combo && n >= 0 && n < combo->count()) {
                combo->setCurrentIndex(n);
                QTimer::singleShot(0, combo, [combo, n] { emit combo->activated(n); });
                return QString("OK");
            }
            if (tree && n >= 0 && n < tree->topLevelItemCount()) {
                tree->clearSelection();
                tree->setCurrentItem(tree->topLevelItem(n));
                tree->topLevelItem(n)->setSelected(true);
                return QString("OK");
            }
            if (box && n >= 0 && n < box->count()) {
                box->setCurrentRow(n);
                return QString("OK");
            }
            return QString("ERR no such row");
        }
        if (action == "cell" && tree) {
            int r = rest.section(' ', 0, 0).toInt(), c = rest.section(' ', 1, 1).toInt();
            QTreeWidgetItem* item = tree->topLevelItem(r);
            return item ? item->text(c) : QString("ERR no such row");
        }
        if (action == "choose") {
            auto* fd = qobject_cast<QFileDialog*>(w);
            if (!fd)
                return QString("ERR not a folder chooser");
            QTimer::singleShot(0, fd, [fd, rest] {
                // In the folder mode the answer is the folder shown.
                fd->setDirectory(rest);
                QMetaObject::invokeMethod(fd, "accept");
            });
            return QString("OK");
        }
        return QString("ERR unknown action");
    });
}
