/*
 * Fills the group combo of a record editor and decides what closing the editor means. A close
 * either leaves the program or goes back to the calling form, and the flag bAskExit chooses
 * between them. On the way back an unsaved change is offered for saving, the list is told the
 * outcome, and then the caller is shown.
 */
#include "tessadmin/RecordEditor.h"

#include "tessadmin/KitHelpers.h"
#include "tessadmin/modMain.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QPushButton>

#include <strings.h>

using namespace modMain;

void FillGroupCombo(QComboBox* combo, const std::string& group)
{
    combo->clear();
    int item = -1;
    for (int i = 0; i < kMaxGroups; ++i) {
        if (Groups[i].Id.empty())
            continue;
        // Empty slots are skipped, so an item's index is not its group number: with slots 0 and 2
        // in use, the second item has index 1 but data 3.
        combo->addItem(plat::ToQ(Groups[i].Id + " - " + Groups[i].Name), i + 1);
        if (item < 0 && strcasecmp(Groups[i].Id.c_str(), group.c_str()) == 0)
            item = combo->count() - 1;
    }
    combo->setCurrentIndex(item);
}

void CloseRecordEditor(KitForm* editor, QCloseEvent* e, QPushButton* cmdSave, const std::function<bool()>& save,
                       const std::function<bool()>& noCode, const bool& saved, const RecordEditorClosed& onClosed)
{
    if (editor->bAskExit) {
        if (KitMessage(16, MB_YESNO | MB_ICONQUESTION, {}, editor) != IDYES) {
            e->ignore();
            return;
        }
        e->accept();
        EndProgram();
        return;
    }
    // An enabled save button stands for an unsaved change. Answering no closes without saving;
    // only a refused save stops the close.
    if (cmdSave->isEnabled() && KitMessage(42, MB_YESNO | MB_ICONQUESTION, {}, editor) == IDYES && !save()) {
        // Set again so that the next close, unless the flag is cleared before it, asks about
        // leaving the program.
        editor->bAskExit = true;
        e->ignore();
        return;
    }
    e->accept();
    // `saved` is a reference, so a save made just above is already seen here. A missing code
    // outranks it: a stored record without a code is reported as NoCode.
    if (onClosed)
        onClosed(noCode() ? RecordEditorEnd::NoCode : saved ? RecordEditorEnd::Stored : RecordEditorEnd::Unchanged);
    editor->ShowAtMyPlace(editor->m_pCaller);
}
