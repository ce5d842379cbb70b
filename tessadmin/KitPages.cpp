#include "tessadmin/KitPages.h"

#include "tessadmin/KitHelpers.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QHBoxLayout>
#include <QFileDialog>
#include <QLabel>

bool KitCloseEditPage(KitForm* form, bool changed, const std::function<bool()>& save)
{
    if (form->bAskExit && KitMessage(16, MB_YESNO | MB_ICONQUESTION, {}, form) != IDYES)
        return false;
    if (changed && KitMessage(42, MB_YESNO | MB_ICONQUESTION, {}, form) == IDYES && !save())
        return false;
    if (form->bAskExit)
        EndProgram();
    else
        form->ShowAtMyPlace(form->m_pCaller);
    return true;
}

QHBoxLayout* KitPageRow(KitForm* form, QLabel*& picture)
{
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
    QStringList list;
    for (const auto& [text, pattern] : filters)
        list << text + " (" + pattern + ")";
    std::string chosen;
    int r = plat::DoModal(
        "BrowseForFile",
        [&]() {
            QFileDialog dlg(owner, title, plat::ToQ(startFolder));
            dlg.setFileMode(QFileDialog::ExistingFile);
            dlg.setNameFilters(list);
            if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
                return IDCANCEL;
            chosen = plat::FromQ(dlg.selectedFiles().front());
            return IDOK;
        },
        owner);
    return r == IDOK ? chosen : std::string();
}

void SetFileAnswer(std::function<std::string()> answer)
{
    FileAnswer() = std::move(answer);
}
