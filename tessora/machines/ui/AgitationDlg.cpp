/*
 * Shows two groups of timer fields filled from one set of machine values and leaves the edited
 * figures in m_values for the caller. The constructor builds both groups with one helper and wires
 * the buttons. OK runs OnOK, which passes the four fields one after another through Take and lets
 * the dialog close only when all are accepted. Controls are found again by number, kept as their
 * Qt object name, so the ids given in the constructor and those used in OnOK must stay the same.
 */
#include "tessora/machines/ui/AgitationDlg.h"

#include "tessora/machines/ui/MachineDialogs.h"

#include "tessora/shell/ShellDialogs.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

QLineEdit* NumberEdit(QWidget* parent, int id, int value)
{
    auto* e = new QLineEdit(QString::number(value), parent);
    e->setObjectName(QString::number(id));
    return e;
}

QLabel* Label(QWidget* parent, int id, int text)
{
    auto* l = new QLabel(MachineQText(text), parent);
    l->setObjectName(QString::number(id));
    return l;
}

// Both groups share the label and unit texts 164 to 167; only the title, the control ids and the
// start values differ. Row 0 holds the duration, row 1 the interval.
QGroupBox* TimerGroup(QWidget* parent, int id, int title, int durLabel, int durEdit, int durUnit, int repLabel,
                      int repEdit, int repUnit, int duration, int interval)
{
    auto* g = new QGroupBox(MachineQText(title), parent);
    g->setObjectName(QString::number(id));
    auto* lay = new QGridLayout(g);
    lay->addWidget(Label(g, durLabel, 164), 0, 0);
    lay->addWidget(NumberEdit(g, durEdit, duration), 0, 1);
    lay->addWidget(Label(g, durUnit, 166), 0, 2);
    lay->addWidget(Label(g, repLabel, 165), 1, 0);
    lay->addWidget(NumberEdit(g, repEdit, interval), 1, 1);
    lay->addWidget(Label(g, repUnit, 167), 1, 2);
    return g;
}

} // namespace

CAgitationDlg::CAgitationDlg(const MachineDialogArgs& values, QWidget* parent) : QDialog(parent), m_values(values)
{
    setWindowTitle(MachineQText(161));
    auto* lay = new QGridLayout(this);
    QGroupBox* agit =
        TimerGroup(this, 1014, 162, 1010, 1004, 1016, 1011, 1005, 1027, values.agitDuration, values.agitInterval);
    QGroupBox* rec =
        TimerGroup(this, 1015, 163, 1012, 1006, 1017, 1013, 1007, 1028, values.recDuration, values.recInterval);
    // A disabled group greys its frame and everything in it.
    agit->setEnabled(values.agitEnabled);
    rec->setEnabled(values.recEnabled);
    QPushButton* cancel = MachineButton(this, 2, 9);
    QPushButton* ok = MachineButton(this, 1, 94);
    ok->setDefault(true);
    lay->addWidget(agit, 0, 0, 1, 2);
    lay->addWidget(rec, 1, 0, 1, 2);
    lay->addWidget(cancel, 2, 0);
    lay->addWidget(ok, 2, 1);
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    connect(ok, &QPushButton::clicked, this, [this] {
        if (OnOK())
            done(IDOK);
    });
    ApplyDialogFont(this);
}

QLineEdit* CAgitationDlg::Edit(int id) const
{
    // The search goes down through the group boxes, so a field is found although it is not a
    // direct child of the dialog. An id that no field carries gives null.
    return findChild<QLineEdit*>(QString::number(id));
}

QGroupBox* CAgitationDlg::Group(int id) const
{
    return findChild<QGroupBox*>(QString::number(id));
}

bool CAgitationDlg::Take(QLineEdit* edit, int low, int high, int& out)
{
    bool ok = false;
    // Spaces around the number are dropped. Empty text, "12.5" or a number too large for an int
    // fails here and gets the first message, not the range message.
    int v = edit->text().trimmed().toInt(&ok);
    if (!ok) {
        plat::MessageBox("Please enter an integer.", {}, MB_OK | MB_ICONEXCLAMATION, this);
    } else if (v < low || v > high) {
        plat::MessageBox("Please enter an integer between " + std::to_string(low) + " and " + std::to_string(high) +
                             ".",
                         {}, MB_OK | MB_ICONEXCLAMATION, this);
        ok = false;
    }
    if (!ok) {
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    // Written only after both checks, so a refused field leaves the caller's value alone.
    out = v;
    return true;
}

bool CAgitationDlg::OnOK()
{
    // The fields are read into a copy. If the third is refused, the first two already taken are
    // dropped with it and m_values stays whole. The || chain stops at the first refusal, so the
    // operator gets one message at a time.
    MachineDialogArgs v = m_values;
    if (!Take(Edit(1004), 5, 3600, v.agitDuration) || !Take(Edit(1005), 0, 1440, v.agitInterval) ||
        !Take(Edit(1006), 5, 3600, v.recDuration) || !Take(Edit(1007), 0, 1440, v.recInterval))
        return false;
    m_values = v;
    return true;
}
