// FileLaunch-e2e's own commands, on the chooser:
//   rows          the rows, "file;type;language" each, "|" between them
//   choose <n>    selects row n (from 0) and presses OK (queued)
//   sort <c>      clicks the header of column c
#include "tools/common/e2e/ToolControl.h"
#include "tools/filelaunch/DocChooserDlg.h"
#include "tools/filelaunch/SortListCtrl.h"

#include "e2e/TestControl.h"

#include <QApplication>
#include <QTimer>

namespace {

// The first visible chooser among the top-level widgets, or null, which the commands below answer
// with an ERR text.
CDocChooserDlg* Chooser()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<CDocChooserDlg*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

} // namespace

void RegisterToolCommands(CTestControl& control)
{
    control.Register("rows", [](const QString&) {
        CDocChooserDlg* d = Chooser();
        if (!d)
            return QString("ERR no chooser");
        QStringList rows;
        for (int i = 0; i < d->List()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* r = d->List()->topLevelItem(i);
            rows << r->text(0) + ";" + r->text(1) + ";" + r->text(2);
        }
        return rows.join('|');
    });
    control.Register("choose", [](const QString& arg) {
        CDocChooserDlg* d = Chooser();
        bool ok = false;
        int n = arg.trimmed().toInt(&ok);
        // toInt clears ok for text that is no number; with 6 rows, 0 to 5 pass and 6 is refused.
        if (!d || !ok || n < 0 || n >= d->List()->topLevelItemCount())
            return QString("ERR no such row");
        d->List()->setCurrentItem(d->List()->topLevelItem(n));
        // OnOK runs from the event loop after this handler has returned its answer; with d as the
        // context, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, d, [d] { d->OnOK(); });
        return QString("OK");
    });
    control.Register("sort", [](const QString& arg) {
        CDocChooserDlg* d = Chooser();
        if (!d)
            return QString("ERR no chooser");
        // The header's click signal is connected to this same method, so sending the same column
        // twice turns the order.
        d->List()->SortByColumn(arg.trimmed().toInt());
        return QString("OK");
    });
}
