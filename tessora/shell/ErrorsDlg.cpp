/*
 * Shows a text in a read-only box with an OK button. The caller fills m_strText before DoModal,
 * which converts it from Windows-1252 for Qt; Show does both steps inside plat::DoModal.
 */
#include "tessora/shell/ErrorsDlg.h"

#include "tessora/core/TessoraApp.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CErrorsDlg::CErrorsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Errori");
    auto* layout = new QVBoxLayout(this);
    m_pEdit = new QPlainTextEdit(this);
    m_pEdit->setReadOnly(true);
    m_pEdit->setObjectName("1004");
    layout->addWidget(m_pEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(600, 400);
    // The fixed title and Qt's own button caption remain when there is no application or its texts
    // 133 and 94 are empty.
    if (CTessoraApp* app = TheApp()) {
        if (!app->GetText(133).empty())
            setWindowTitle(QString::fromStdString(plat::Cp1252ToUtf8(app->GetText(133))));
        if (!app->GetText(94).empty())
            buttons->button(QDialogButtonBox::Ok)
                ->setText(QString::fromStdString(plat::Cp1252ToUtf8(app->GetText(94))));
    }
}

int CErrorsDlg::DoModal()
{
    m_pEdit->setPlainText(QString::fromStdString(plat::Cp1252ToUtf8(m_strText)));
    // The results match the Windows values IDOK (1) and IDCANCEL (2); closing the box with Escape
    // gives 2.
    return exec() == QDialog::Accepted ? 1 : 2;
}

int CErrorsDlg::Show(const std::string& text)
{
    return plat::DoModal("CErrorsDlg", [text] {
        CErrorsDlg dlg;
        dlg.m_strText = text;
        return dlg.DoModal();
    });
}
