/*
 * Asks for a file name through a Qt dialog run by plat::DoModal, unless an answer function is set,
 * which then replaces the dialog completely. A cancelled dialog and an empty answer look the same
 * to the caller: an empty string.
 */
#include "tessadmin/KitFileChooser.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QFileDialog>

namespace {
std::function<std::string(bool)>& Answer()
{
    static std::function<std::string(bool)> answer;
    return answer;
}
} // namespace

std::string KitChooseFile(bool save, const std::string& title, const std::string& folder, const std::string& fileName,
                          const std::string& filter, void* owner)
{
    if (Answer())
        return Answer()(save);
    std::string chosen;
    plat::DoModal(
        save ? "GetSaveFileName" : "GetOpenFileName",
        [&] {
            QWidget* parent = static_cast<QWidget*>(owner);
            const QString start = plat::ToQ(folder + fileName);
            const QString name = save
                                     ? QFileDialog::getSaveFileName(parent, plat::ToQ(title), start, plat::ToQ(filter))
                                     : QFileDialog::getOpenFileName(parent, plat::ToQ(title), start, plat::ToQ(filter));
            chosen = plat::FromQ(name);
            // Qt reports a cancel as an empty name, so the result code is derived from it.
            return chosen.empty() ? IDCANCEL : IDOK;
        },
        owner);
    return chosen;
}

// An empty function brings the real dialog back.
void SetFileAnswer(std::function<std::string(bool save)> answer)
{
    Answer() = std::move(answer);
}
