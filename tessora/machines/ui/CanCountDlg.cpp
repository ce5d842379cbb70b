#include "tessora/machines/ui/CanCountDlg.h"

#include "tessora/machines/MachineHost.h"
#include "tessora/machines/ui/MachineDialogs.h"

#include "tessora/shell/ShellDialogs.h"

#include "platform/prompt.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

CCanCountDlg::CCanCountDlg(int cans, QWidget* parent) : QDialog(parent), m_nCans(cans)
{
    setWindowTitle(MachineQText(418));
    auto* lay = new QGridLayout(this);
    auto* label = new QLabel(MachineQText(381), this);
    label->setObjectName("1180");
    // The spin box's own range would clamp what the operator types; the
    // range is checked on OK, as the field and its up-down control do.
    m_pSpin = new QSpinBox(this);
    // The up-down control is 1130, its field 1129.
    m_pSpin->setObjectName("1130");
    Edit()->setObjectName("1129");
    m_pSpin->setRange(-999, 9999);
    m_pSpin->setAlignment(Qt::AlignRight);
    m_pSpin->setValue(cans);
    QPushButton* ok = MachineButton(this, 1, 94);
    QPushButton* cancel = MachineButton(this, 2, 9);
    ok->setDefault(true);
    lay->addWidget(label, 0, 0);
    lay->addWidget(m_pSpin, 0, 1);
    lay->addWidget(ok, 1, 0);
    lay->addWidget(cancel, 1, 1);
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    connect(ok, &QPushButton::clicked, this, [this] {
        if (OnOK())
            done(IDOK);
    });
    ApplyDialogFont(this);
}

QLineEdit* CCanCountDlg::Edit() const
{
    return m_pSpin->findChild<QLineEdit*>();
}

bool CCanCountDlg::OnOK()
{
    bool ok = false;
    int v = m_pSpin->cleanText().trimmed().toInt(&ok);
    if (!ok || v < 1 || v > 100) {
        plat::MessageBox(ok ? "Please enter an integer between 1 and 100." : "Please enter an integer.", {},
                         MB_OK | MB_ICONEXCLAMATION, this);
        m_pSpin->setFocus();
        m_pSpin->selectAll();
        return false;
    }
    m_nCans = v;
    return true;
}

namespace {

// The dialog joins the machine dialogs by name; the GECOTCP driver runs it
// through RunMachineDialog.
const bool s_registered = [] {
    Host().dialogs["CCanCountDlg"] = [](MachineDialogArgs& a) {
        CCanCountDlg dlg(a.cans, a.owner.Window());
        int r = dlg.exec();
        if (r == IDOK)
            a.cans = dlg.m_nCans;
        return r;
    };
    return true;
}();

} // namespace
