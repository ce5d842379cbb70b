/*
 * Lets the user pick where an update comes from and hands the choice back in three public fields.
 * The constructor builds the controls, fills in the paths remembered in the ini file and starts on
 * the removable drive. From then on SelectSource keeps only the chosen source's controls enabled.
 * OK runs accept, which copies the controls into m_nChoice, m_strPath and m_bOnlyNewer, so a
 * caller reads these after the dialog has closed; Cancel leaves m_nChoice at -1.
 */
#include "tessora/shell/UpdateSourceDlg.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/core/UpdateArchive.h"
#include "tessora/core/FileUtils.h"
#include "tessora/core/ProfileValues.h"
#include "tessora/core/TextUtils.h"
#include "tessora/shell/FolderDialog.h"

#include "platform/codepage.h"
#include "platform/profile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
// The fallback serves both when there is no application object and when text n is empty. It goes
// through the same code page conversion, so fallbacks must be Windows-1252 or plain ASCII.
QString Text(int n, const char* fallback)
{
    CTessoraApp* app = TheApp();
    const std::string t = app ? app->GetText(n) : std::string();
    return QString::fromStdString(plat::Cp1252ToUtf8(t.empty() ? std::string(fallback) : t));
}
std::string Ini()
{
    return TheApp() ? TheApp()->m_strIniFile : std::string();
}
} // namespace

CUpdateSourceDlg::CUpdateSourceDlg(QWidget* parent, const std::string& mounts) : QDialog(parent)
{
    setWindowTitle(Text(415, "Data update"));
    auto* grid = new QGridLayout(this);
    m_pRadios = new QButtonGroup(this);
    // The id doubles as the button's group id, which is what checkedId() returns in accept, and as
    // its object name.
    auto radio = [&](int id, int text, const char* fallback, int row) {
        auto* r = new QRadioButton(Text(text, fallback), this);
        r->setObjectName(QString::number(id));
        m_pRadios->addButton(r, id);
        grid->addWidget(r, row, 0, 1, 3);
    };
    radio(1005, 411, "Update from a removable drive", 0);
    m_pDrives = new QComboBox(this);
    m_pDrives->setObjectName("1069");
    // Read once, here: a medium mounted while the dialog is open does not appear in the list.
    for (const auto& m : ListRemovableMedia(mounts))
        m_pDrives->addItem(QString::fromStdString(m));
    grid->addWidget(m_pDrives, 1, 1, 1, 2);
    radio(1006, 413, "Import from an outside program", 2);
    m_pPrograms = new QComboBox(this);
    m_pPrograms->setObjectName("1063");
    // The item data 1 becomes m_nChoice in accept. Zero already means a drive or folder, so a
    // further program needs another number.
    m_pPrograms->addItem("Darvest Vendrix v9", 1);
    grid->addWidget(m_pPrograms, 3, 1, 1, 2);
    m_pProgramDir = new QLineEdit(this);
    m_pProgramDir->setObjectName("1064");
    m_pProgramBrowse = new QPushButton("...", this);
    m_pProgramBrowse->setObjectName("1065");
    grid->addWidget(m_pProgramDir, 4, 1);
    grid->addWidget(m_pProgramBrowse, 4, 2);
    radio(1007, 412, "Update from a folder", 5);
    m_pFolder = new QLineEdit(this);
    m_pFolder->setObjectName("1066");
    m_pFolderBrowse = new QPushButton("...", this);
    m_pFolderBrowse->setObjectName("1067");
    grid->addWidget(m_pFolder, 6, 1);
    grid->addWidget(m_pFolderBrowse, 6, 2);
    m_pOnlyNewer = new QCheckBox(Text(414, "Copy only newer files"), this);
    m_pOnlyNewer->setObjectName("1080");
    m_pOnlyNewer->setChecked(m_bOnlyNewer);
    grid->addWidget(m_pOnlyNewer, 7, 0, 1, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(94, "OK"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(9, "Cancel"));
    grid->addWidget(buttons, 8, 0, 1, 3);
    grid->setColumnMinimumWidth(0, 24);
    grid->setColumnMinimumWidth(1, 280);
    // Connected to this class's accept, not QDialog's, so that the fields are filled before the
    // dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &CUpdateSourceDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    m_pProgramDir->setText(QString::fromStdString(plat::ProfileGet("Directories", "LastUpdatePrg", "", Ini())));
    m_pFolder->setText(QString::fromStdString(plat::ProfileGet("Directories", "LastUpdateDir", "", Ini())));
    // idClicked comes from user clicks, not from setChecked, so SelectSource can check a button
    // without calling itself again.
    connect(m_pRadios, &QButtonGroup::idClicked, this, &CUpdateSourceDlg::SelectSource);
    // Connected only after the list is filled: adding the first item changes the current index,
    // and ProgramChanged would then run before m_pProgramDir exists.
    connect(m_pPrograms, &QComboBox::currentIndexChanged, this, &CUpdateSourceDlg::ProgramChanged);
    auto browse = [this](QLineEdit* edit) {
        std::string f = BrowseFolder(this, nullptr, edit->text().toStdString());
        // An empty result keeps the path already in the field.
        if (!f.empty())
            edit->setText(QString::fromStdString(f));
    };
    connect(m_pProgramBrowse, &QPushButton::clicked, this, [this, browse] { browse(m_pProgramDir); });
    connect(m_pFolderBrowse, &QPushButton::clicked, this, [this, browse] { browse(m_pFolder); });
    m_pRadios->button(1005)->setChecked(true);
    SelectSource(1005);
}

// The id must belong to one of the three buttons, as button() returns null for others. Controls
// are enabled before the focus is set because Qt gives no focus to a disabled widget.
void CUpdateSourceDlg::SelectSource(int id)
{
    m_pRadios->button(id)->setChecked(true);
    m_pDrives->setEnabled(id == 1005);
    for (QWidget* w : {static_cast<QWidget*>(m_pPrograms), static_cast<QWidget*>(m_pProgramDir),
                       static_cast<QWidget*>(m_pProgramBrowse)})
        w->setEnabled(id == 1006);
    m_pFolder->setEnabled(id == 1007);
    m_pFolderBrowse->setEnabled(id == 1007);
    QWidget* focus = m_pFolder;
    if (id == 1005)
        focus = m_pDrives;
    else if (id == 1006)
        focus = m_pPrograms;
    focus->setFocus();
}

// Replaces whatever path is in the field, typed or remembered, by the one configured for the newly
// chosen program.
void CUpdateSourceDlg::ProgramChanged()
{
    if (m_pPrograms->currentData().toInt() == 1)
        m_pProgramDir->setText(
            QString::fromStdString(plat::ProfileGet("Darvest", "TinvarDir", "C:\\TINVAR\\", Ini())));
    else
        m_pProgramDir->clear();
}

// The constructor checks one button and the group is exclusive, so the last branch means 1007.
// With 1006 and the first program, m_nChoice becomes 1 and the path is kept as LastUpdatePrg for
// next time; a drive is not remembered.
void CUpdateSourceDlg::accept()
{
    int id = m_pRadios->checkedId();
    if (id == 1005) {
        m_nChoice = 0;
        m_strPath = m_pDrives->currentText().toStdString();
    } else if (id == 1006) {
        m_nChoice = m_pPrograms->currentData().toInt();
        m_strPath = m_pProgramDir->text().toStdString();
        WritePrivateProfileString("Directories", "LastUpdatePrg", m_strPath.c_str(), Ini().c_str());
    } else {
        m_nChoice = 0;
        m_strPath = m_pFolder->text().toStdString();
        WritePrivateProfileString("Directories", "LastUpdateDir", m_strPath.c_str(), Ini().c_str());
    }
    m_bOnlyNewer = m_pOnlyNewer->isChecked();
    QDialog::accept();
}
