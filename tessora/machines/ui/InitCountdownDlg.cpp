/*
 * Counts down from ten in one-second steps and closes itself with IDOK at zero, unless a button
 * ends it sooner: Cancel with IDCANCEL, OK with IDOK.
 */
#include "tessora/machines/ui/InitCountdownDlg.h"

#include "tessora/machines/ui/MachineDialogs.h"

#include "tessora/shell/ShellDialogs.h"

#include "platform/prompt.h"

#include <QGridLayout>
#include <QLabel>

CInitCountdownDlg::CInitCountdownDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Tessora");
    auto* lay = new QGridLayout(this);
    auto* text = new QLabel(MachineQText(141), this);
    text->setObjectName("1010");
    text->setAlignment(Qt::AlignCenter);
    m_pCount = new QLabel("10 sec.", this);
    m_pCount->setObjectName("1011");
    m_pCount->setAlignment(Qt::AlignCenter);
    QPushButton* cancel = MachineButton(this, 2, 9);
    QPushButton* ok = MachineButton(this, 1, 94);
    ok->setDefault(true);
    lay->addWidget(text, 0, 0, 1, 2);
    lay->addWidget(m_pCount, 1, 0, 1, 2);
    lay->addWidget(cancel, 2, 0);
    lay->addWidget(ok, 2, 1);
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    connect(ok, &QPushButton::clicked, this, [this] { done(IDOK); });
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTick(); });
    // The count starts with construction, not with exec; ticks arrive while an event loop runs.
    m_timer.start(1000);
    ApplyDialogFont(this);
}

QString CInitCountdownDlg::CountText() const
{
    return m_pCount->text();
}

void CInitCountdownDlg::OnTick()
{
    // Keeps a further call after zero from taking the count negative or closing twice.
    if (m_nLeft <= 0)
        return;
    --m_nLeft;
    m_pCount->setText(QString("%1 sec.").arg(m_nLeft));
    // The tenth tick takes 1 to 0 and closes.
    if (m_nLeft == 0) {
        m_timer.stop();
        done(IDOK);
    }
}
