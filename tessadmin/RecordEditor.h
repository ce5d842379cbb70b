// What the record editors the list pages open (frmProdProp, frmColbaseProp)
// share: the group combo and the close that hands the record back.
#pragma once

#include "tessadmin/KitForm.h"

#include <functional>
#include <string>

class QCloseEvent;
class QComboBox;
class QPushButton;

// How a record editor closed, for the list that opened it: the record was
// stored, or records were left without a code (empty records go), or neither.
enum class RecordEditorEnd { Unchanged, Stored, NoCode };
using RecordEditorClosed = std::function<void(RecordEditorEnd)>;

// The group combo: the installation's groups (item data the group's number
// from 1), the item of `group` current, none when it has none.
void FillGroupCombo(QComboBox* combo, const std::string& group);
// The editor's close. Its own close button asks to leave the program; back
// offers an unsaved change for `save` (a refused save keeps the editor
// open). `onClosed` then tells the list that opened it whether `saved`
// says the record was stored or `noCode` says it was never given a code.
void CloseRecordEditor(KitForm* editor, QCloseEvent* e, QPushButton* cmdSave, const std::function<bool()>& save,
                       const std::function<bool()>& noCode, const bool& saved, const RecordEditorClosed& onClosed);
