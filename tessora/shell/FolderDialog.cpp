/*
 * Lets the operator pick a folder, starting from a Windows-style path mapped to the local file
 * system, and returns an empty string on cancel.
 */
#include "tessora/shell/FolderDialog.h"

#include "tessora/core/TextUtils.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"

#include <QFileDialog>

std::string BrowseFolder(void* owner, const char* title, const std::string& initialFolder)
{
    std::string chosen;
    int r = plat::DoModal(
        "BrowseFolder",
        [&]() {
            QString start =
                IsBlank(initialFolder) ? QString() : plat::ToQ(plat::FindPath(plat::MapWindowsPath(initialFolder)));
            // The owner must have been passed as a QWidget pointer, since a cast from void* cannot
            // adjust it.
            QString dir =
                QFileDialog::getExistingDirectory(static_cast<QWidget*>(owner), plat::ToQ(title ? title : ""), start);
            if (dir.isEmpty())
                return IDCANCEL;
            chosen = plat::FromQ(dir);
            return IDOK;
        },
        owner);
    return r == IDOK ? chosen : std::string();
}
