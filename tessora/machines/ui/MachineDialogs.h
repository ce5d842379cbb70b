// Small shared pieces of the machine dialogs: the numbered texts as Qt
// text, and a push button that carries its control id.
#pragma once

#include <QPushButton>
#include <QString>

class QDialog;

QString MachineQText(int n);
QPushButton* MachineButton(QDialog* dlg, int id, int text);
