/*
 * Greets the user at start, takes a language and a password, and leads on to the menu. cmdOk_Click
 * goes through fixed steps: check access, set the language, make sure of new passwords, hand over
 * to frmMenu. A refused password leaves the window open, while a failure in the next two steps
 * ends the program. m_bEntered tells closeEvent whether the window closes because the menu took
 * over or because the user gave up.
 */
#include "tessadmin/frmSplash.h"

#include "tessadmin/Access.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/KitStartup.h"
#include "tessadmin/NewPasswordsDlg.h"
#include "tessadmin/modMain.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

KIT_REGISTER_FORM(frmSplash);

namespace {
// The language ids, names, descriptions and radio buttons share one index: 1 gives id 1033,
// "English" and the English description. A change of order must be made in all of them.
const int kLanguageIds[4] = {1040, 1033, 1036, 1031};
// "\xE7" "ais": the escape ends before the next letters.
const char* const kLanguageNames[4] = {"Italiano", "English",
                                       ("Fran\xE7"
                                        "ais"),
                                       "Deutsch"};
// Accented letters are stored as single bytes, not as UTF-8, so the texts go through plat::ToQ
// before Qt shows them.
const char* const kDescriptions[4] = {
    "Programma di utilit\xE0 per la configurazione e la manutenzione di 'Olvaro Tessora\xAE'",
    "Utility program for the configuration and the maintenance of 'Olvaro Tessora\xAE'",
    "Logiciel utilitaire pour la configuration et l'entretien de 'Olvaro Tessora\xAE'",
    "Nutzenprogramm f\xFCr die Konfiguration und die Aufrechterhaltung von'Olvaro Tessora\xAE'",
};
} // namespace

frmSplash::frmSplash() : KitForm("frmSplash")
{
    auto* layout = new QVBoxLayout(this);
    picTessAdmin = new QLabel(this);
    picTessAdmin->setObjectName("picTessAdmin");
    lblText = new QLabel(this);
    lblText->setObjectName("lblText");
    lblText->setWordWrap(true);
    auto* top = new QHBoxLayout;
    top->addWidget(picTessAdmin);
    top->addWidget(lblText, 1);
    layout->addLayout(top);
    auto* fraLang = new QGroupBox(this);
    fraLang->setObjectName("fraLang");
    auto* langs = new QHBoxLayout(fraLang);
    for (int i = 0; i < 4; ++i) {
        optLanguage[i] = new QRadioButton(plat::ToQ(kLanguageNames[i]), fraLang);
        optLanguage[i]->setObjectName(QString("optLanguage%1").arg(i));
        langs->addWidget(optLanguage[i]);
        // The index is captured by value, because the loop variable is gone by the time a button
        // is clicked.
        connect(optLanguage[i], &QRadioButton::clicked, this, [this, i] { optLanguage_Click(i); });
    }
    layout->addWidget(fraLang);
    auto* fraPwd = new QGroupBox(this);
    fraPwd->setObjectName("fraPwd");
    auto* pwd = new QHBoxLayout(fraPwd);
    lblPwd = new QLabel("Password", fraPwd);
    lblPwd->setObjectName("lblPwd");
    txtPwd = new QLineEdit(fraPwd);
    txtPwd->setObjectName("txtPwd");
    txtPwd->setEchoMode(QLineEdit::Password);
    txtPwd->setMaxLength(20);
    pwd->addWidget(lblPwd);
    pwd->addWidget(txtPwd, 1);
    cmdOk = new QPushButton("Ok", fraPwd);
    cmdOk->setObjectName("cmdOk");
    cmdOk->setDefault(true);
    pwd->addWidget(cmdOk);
    layout->addWidget(fraPwd);
    connect(cmdOk, &QPushButton::clicked, this, &frmSplash::cmdOk_Click);
    connect(txtPwd, &QLineEdit::returnPressed, this, &frmSplash::cmdOk_Click);
}

void frmSplash::FormLoad()
{
    setWindowTitle("Tessora Administration Kit");
    QImage picture = KitImage("TESSADMIN.BMP");
    picTessAdmin->setPixmap(QPixmap::fromImage(picture));
    // Ok is enabled only if the picture could be loaded.
    cmdOk->setEnabled(!picture.isNull());
    optLanguage[0]->setChecked(true);
    optLanguage[3]->setEnabled(false);
    // setChecked does not emit clicked, so the description for the first language is set by hand.
    optLanguage_Click(0);
}

// Changes the description only; the program's language is not set until the password is accepted.
void frmSplash::optLanguage_Click(int index)
{
    lblText->setText(plat::ToQ(std::string("Tessora Administration Kit\r\n") + kDescriptions[index]));
}

void frmSplash::cmdOk_Click()
{
    using namespace modMain;
    // A level of 0 means refused: the kit beeps and the typed text stays in the field for another
    // try.
    uint32_t level = CheckAccess(plat::FromQ(txtPwd->text()), EditionFlags, KitIni(), WorkDir);
    if (!level) {
        KitTrace("BEEP access");
        plat::Beep();
        return;
    }
    // The typed text is not kept.
    txtPwd->clear();
    // The granted bits are added to the edition's flags; those already set remain.
    EditionFlags |= level;
    // Index 1, English, applies if no button is checked.
    int chosen = 1;
    for (int i = 0; i < 4; ++i)
        if (optLanguage[i]->isChecked())
            chosen = i;
    // A language that cannot be set ends the program before any new passwords are asked for.
    if (!SetLanguage(kLanguageIds[chosen])) {
        EndProgram();
        return;
    }
    // Installed from the medium, the kit still has the medium's passwords:
    // new ones first, or no entry.
    if (!EnsureNewPasswords(
            KitIni(), [this] { return AskNewPasswords(this); },
            [this](int text) { KitMessage(text, MB_OK | MB_ICONEXCLAMATION, {}, this); })) {
        EndProgram();
        return;
    }
    // Must be set before close(), because closeEvent runs inside that call and would otherwise end
    // the program.
    m_bEntered = true;
    if (HandOver("frmMenu"))
        close();
}

// Closing is never refused here; without a completed entry it ends the whole program, not just the
// window.
void frmSplash::closeEvent(QCloseEvent* e)
{
    e->accept();
    if (!m_bEntered)
        EndProgram();
}
