/*
 * Converts numbered texts to Qt strings and builds buttons from them, leaving the choice of
 * default button to the calling dialog.
 */
#include "tessora/machines/ui/MachineDialogs.h"

#include "tessora/machines/MachineText.h"

#include "platform/codepage.h"

#include <QDialog>

QString MachineQText(int n)
{
    return plat::ToQ(MachineText(n));
}

QPushButton* MachineButton(QDialog* dlg, int id, int text)
{
    auto* b = new QPushButton(MachineQText(text), dlg);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    return b;
}
