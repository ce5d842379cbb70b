/*
 * Asks for two passwords, each typed twice, in a modal dialog whose texts come from the kit's text
 * table. The dialog is built and run inside a function handed to plat::DoModal, which shares the
 * local record `typed` with it and fills it on OK. The two entries of a pair are not compared
 * here; the caller gets all four as typed.
 */
#include "tessadmin/NewPasswordsDlg.h"

#include "tessadmin/KitHelpers.h"
#include "tessadmin/modMain.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

std::optional<NewPasswords> AskNewPasswords(QWidget* owner)
{
    using modMain::QText;
    NewPasswords typed;
    KitTrace("ASK newpasswords");
    int r = plat::DoModal(
        "NewPasswordsDlg",
        [&]() {
            QDialog dlg(owner);
            dlg.setObjectName("NewPasswordsDlg");
            dlg.setWindowTitle(QText(640));
            auto* layout = new QVBoxLayout(&dlg);
            auto* why = new QLabel(QText(641), &dlg);
            why->setWordWrap(true);
            layout->addWidget(why);
            auto* form = new QFormLayout;
            QLineEdit* edits[4];
            // Text 644 labels both repeat rows. Labels, object names and edits share one index,
            // and the result below is read by the same index.
            const int labels[4] = {642, 644, 643, 644};
            const char* names[4] = {"txtAdvanced", "txtAdvancedAgain", "txtStandard", "txtStandardAgain"};
            for (int i = 0; i < 4; ++i) {
                edits[i] = new QLineEdit(&dlg);
                edits[i]->setObjectName(names[i]);
                edits[i]->setEchoMode(QLineEdit::Password);
                form->addRow(QText(labels[i]), edits[i]);
            }
            layout->addLayout(form);
            auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
            buttons->button(QDialogButtonBox::Ok)->setObjectName("cmdOk");
            buttons->button(QDialogButtonBox::Cancel)->setObjectName("cmdCancel");
            QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
            QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
            layout->addWidget(buttons);
            if (dlg.exec() != QDialog::Accepted)
                return IDCANCEL;
            // The braces fill NewPasswords by position, so the order of the rows and of its
            // members must stay in step. The texts are read before `dlg` goes, since the edits are
            // its children.
            typed = {plat::FromQ(edits[0]->text()), plat::FromQ(edits[1]->text()), plat::FromQ(edits[2]->text()),
                     plat::FromQ(edits[3]->text())};
            return IDOK;
        },
        owner);
    // OK with empty boxes still returns a value; an end other than OK returns nothing.
    if (r != IDOK)
        return std::nullopt;
    return typed;
}
