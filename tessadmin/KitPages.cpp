/*
 * Closes the kit's pages and supplies widgets they share: a row with a picture label, a file
 * dialog, and boxes that select their text on focus. A closing page either ends the program or
 * shows its caller again, depending on the form's bAskExit. BrowseForFile takes its result from an
 * installed answer function when there is one; otherwise it runs a Qt dialog, prepared by
 * SetUpFileDialog, inside plat::DoModal. That answer function is state shared by the whole process
 * and stays installed until SetFileAnswer replaces it.
 */
#include "tessadmin/KitPages.h"

#include "tessadmin/KitHelpers.h"
#include "tessadmin/modMain.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QTimer>

bool KitCloseEditPage(KitForm* form, bool changed, const std::function<bool()>& save)
{
    if (form->bAskExit && KitMessage(16, MB_YESNO | MB_ICONQUESTION, {}, form) != IDYES)
        return false;
    // The order of the tests matters: `save` runs only when there are changes and the answer is
    // Yes. Answering No goes on to close the page and drops the changes.
    if (changed && KitMessage(42, MB_YESNO | MB_ICONQUESTION, {}, form) == IDYES && !save())
        return false;
    if (form->bAskExit)
        EndProgram();
    else
        form->ShowAtMyPlace(form->m_pCaller);
    return true;
}

bool KitCloseOrBack(KitForm* form, bool endWithoutAsking)
{
    if (endWithoutAsking) {
        EndProgram();
        return true;
    }
    // The empty function is acceptable because `changed` is false, so KitCloseEditPage never
    // reaches the call; calling an empty std::function would throw.
    return KitCloseEditPage(form, false, {});
}

QHBoxLayout* KitPageRow(KitForm* form, QLabel*& picture)
{
    // Call this once per form: a layout built with the form as its parent becomes the form's
    // layout, and Qt refuses a second one.
    auto* row = new QHBoxLayout(form);
    picture = new QLabel(form);
    picture->setObjectName("picTessAdmin");
    row->addWidget(picture, 0, Qt::AlignTop);
    return row;
}

namespace {
std::function<std::string()>& FileAnswer()
{
    static std::function<std::string()> answer;
    return answer;
}
} // namespace

std::string BrowseForFile(QWidget* owner, const QString& title, const std::vector<std::pair<QString, QString>>& filters,
                          const std::string& startFolder)
{
    if (FileAnswer()) {
        KitTrace("ASK file");
        return FileAnswer()();
    }
    std::string chosen;
    int r = plat::DoModal(
        "BrowseForFile",
        [&]() {
            QFileDialog dlg(owner, title, plat::ToQ(startFolder));
            dlg.setFileMode(QFileDialog::ExistingFile);
            SetUpFileDialog(dlg, filters);
            if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
                return IDCANCEL;
            // Set only on acceptance, so a cancelled dialog leaves `chosen` empty.
            chosen = plat::FromQ(dlg.selectedFiles().front());
            return IDOK;
        },
        owner);
    return r == IDOK ? chosen : std::string();
}

namespace {
// The dialog's own list filters its entries by permission bits each of
// which hides what has it; executables are chosen here instead: every
// folder (to reach them) and every file with an execute bit.
class ProgramFilesOnly : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        const QModelIndex index = files->index(row, 0, parent);
        return files->isDir(index) || files->fileInfo(index).isExecutable();
    }
};
} // namespace

void SetUpFileDialog(QFileDialog& dlg, const std::vector<std::pair<QString, QString>>& filters)
{
    QStringList list;
    bool programs = false;
    for (const auto& [text, pattern] : filters) {
        programs = programs || pattern == kProgramFiles;
        // A name filter cannot express "executable", so ("Programs", kProgramFiles) is listed as
        // "Programs (*)" and the proxy model below does the narrowing.
        list << text + " (" + (pattern == kProgramFiles ? QString("*") : pattern) + ")";
    }
    dlg.setNameFilters(list);
    if (programs) {
        // A native dialog would ignore the proxy model, so Qt's own dialog is required here. The
        // proxy is a child of the dialog and is deleted with it.
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
        dlg.setProxyModel(new ProgramFilesOnly(&dlg));
    }
}

void SetFileAnswer(std::function<std::string()> answer)
{
    FileAnswer() = std::move(answer);
}

namespace {
class SelectAllFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::FocusIn)
            if (QPointer<QLineEdit> edit = qobject_cast<QLineEdit*>(watched))
                // After the click that gave the focus has placed the cursor.
                QTimer::singleShot(0, edit, [edit] { SelectAllText(edit); });
        // False lets the box handle the event as usual; true would swallow the focus change.
        return false;
    }
};
} // namespace

void SelectAllOnFocus(QWidget* box)
{
    QLineEdit* edit = qobject_cast<QLineEdit*>(box);
    // A combo box that is not editable has no line edit, so nothing is installed for it. The
    // filter belongs to the edit and goes when the edit does.
    if (auto* combo = qobject_cast<QComboBox*>(box))
        edit = combo->lineEdit();
    if (edit)
        edit->installEventFilter(new SelectAllFilter(edit));
}
