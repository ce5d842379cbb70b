/*
 * Guards the configuration with a password kept as a hash in the settings. AskConfigPassword
 * decides whether to ask at all, turns a clear password into a hash and hands it to the dialog,
 * which needs m_strExpected before it runs. The dialog verifies on each text change and closes
 * itself on a match, so it has only a Cancel button. Both sides are put in capitals, so case does
 * not matter.
 */
#include "tessora/shell/PasswordDlg.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/shell/ShellDialogs.h"

#include "platform/codepage.h"
#include "platform/password.h"
#include "platform/prompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cctype>

CPasswordDlg::CPasswordDlg(QWidget* parent) : QDialog(parent)
{
    auto* lay = new QVBoxLayout(this);
    m_pLabel = new QLabel(this);
    m_pEdit = new QLineEdit(this);
    m_pEdit->setObjectName("txtPassword");
    m_pEdit->setEchoMode(QLineEdit::Password);
    m_pCancel = new QPushButton(this);
    lay->addWidget(m_pLabel);
    lay->addWidget(m_pEdit);
    lay->addWidget(m_pCancel, 0, Qt::AlignRight);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Any change of the text, typed or pasted, is checked.
    connect(m_pEdit, &QLineEdit::textChanged, this, [this](const QString& t) { OnChange(t); });
    if (CTessoraApp* app = TheApp()) {
        setWindowTitle(plat::ToQ(app->GetText(108)));
        m_pCancel->setText(plat::ToQ(app->GetText(9)));
        m_pLabel->setText(plat::ToQ(app->GetText(109)));
    }
    ApplyDialogFont(this);
}

void CPasswordDlg::OnChange(const QString& typed)
{
    // The edit control keeps capitals.
    QString upper = typed.toUpper();
    // setText emits textChanged, which enters OnChange again; the text is in capitals by then, so
    // this test stops the recursion. The cursor is put back because setText moves it to the end.
    if (upper != m_pEdit->text()) {
        int pos = m_pEdit->cursorPosition();
        m_pEdit->setText(upper);
        m_pEdit->setCursorPosition(pos);
    }
    m_strTyped = plat::FromQ(upper);
    if (!m_strTyped.empty() && plat::VerifyPassword(m_strTyped, m_strExpected))
        done(IDOK);
}

int CPasswordDlg::DoModal()
{
    int r = plat::DoModal(
        "CPasswordDlg", [this] { return exec() == IDOK ? IDOK : IDCANCEL; }, parentWidget());
    return r == IDOK ? IDOK : IDCANCEL;
}

bool AskConfigPassword(QWidget* parent)
{
    CTessoraApp* app = TheApp();
    if (!app)
        return true;
    const std::string stored = app->Settings().Get(settings::key::OptionsPassword);
    // A stored value of nothing but blanks counts as no password.
    if (TrimString(stored).empty())
        return true;
    std::string hash = stored;
    if (!plat::IsPasswordHash(stored)) {
        // A password kept in the clear is taken once and stored hashed.
        std::string upper = stored;
        // The cast matters because std::toupper is undefined for negative char values, which
        // accented letters can be.
        for (auto& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        hash = plat::HashPassword(upper);
        // When no hash comes back the setting is left untouched, and the stored value itself goes
        // to the dialog.
        if (!hash.empty())
            app->Settings().Set(settings::key::OptionsPassword, hash);
        else
            hash = stored;
    }
    CPasswordDlg dlg(parent);
    dlg.m_strExpected = hash;
    return dlg.DoModal() == IDOK;
}
