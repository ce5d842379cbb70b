// What the kit's pages share: closing with the questions whether to quit
// and whether to save, and the left-hand picture.
#pragma once

#include "tessadmin/KitForm.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QHBoxLayout;

// Runs when an edit page closes. Closed by its window (bAskExit set): text
// 16 first, No keeps the page. Then, with changes, text 42: Yes saves, and
// a save that fails keeps the page open. Finally the caller is shown at the
// page's place, or the kit ends. False: the page stays open.
bool KitCloseEditPage(KitForm* form, bool changed, const std::function<bool()>& save);
// The same for a page without changes to keep; with endWithoutAsking the kit
// ends at once, whatever closed the page.
bool KitCloseOrBack(KitForm* form, bool endWithoutAsking);

// The picture on the page's left; the page's row layout is returned.
QHBoxLayout* KitPageRow(KitForm* form, QLabel*& picture);

class QWidget;
class QString;

// The file dialog of the browse buttons, through the prompt seam: an
// existing file's full path, "" when cancelled. `filters` holds pairs of
// a description and a pattern ("Programs", "*.exe"). Tests and the
// end-to-end variant answer it through SetFileAnswer.
// A pattern of kProgramFiles offers the executable files, whatever their
// name: programs here have no extension.
inline const char kProgramFiles[] = "<programs>";
std::string BrowseForFile(QWidget* owner, const QString& title, const std::vector<std::pair<QString, QString>>& filters,
                          const std::string& startFolder = {});
void SetFileAnswer(std::function<std::string()> answer);
class QFileDialog;
// Gives the dialog its name filters (and the executable-files filter).
void SetUpFileDialog(QFileDialog& dlg, const std::vector<std::pair<QString, QString>>& filters);

// The box (a text box or an editable combo box) selects its whole text
// whenever it gets the focus.
void SelectAllOnFocus(QWidget* box);
