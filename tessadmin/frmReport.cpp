/*
 * Puts a plain-text summary of the installed settings together and shows it in a read-only window.
 * BuildInstallationReport reads the shared tables and the stored settings each time it is called,
 * and FormLoad loads the machines before it asks for the text. The two buttons only set bAskExit
 * and close the window; closeEvent then chooses the way out from that flag and the edition.
 */
#include "tessadmin/frmReport.h"

#include "tessadmin/Installation.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/KitPages.h"
#include "tessadmin/KitSettings.h"
#include "tessadmin/KitStartup.h"
#include "tessadmin/modMain.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <strings.h>

KIT_REGISTER_FORM(frmReport);

using namespace modMain;
namespace key = settings::key;

namespace {

const std::string kIndent(8, ' ');
const std::string kEol = "\r\n";
// Tells that a password is set, not how long it is.
const std::string kPasswordMask = "********";

std::string Separator()
{
    return std::string(30, '_') + kEol + kEol;
}

// The text of the table's entry for a code (any case); a code the table
// lacks is added and shows as itself.
std::string CodeText(std::vector<CodeEntry>& table, const std::string& code)
{
    for (const CodeEntry& e : table)
        if (strcasecmp(e.Code.c_str(), code.c_str()) == 0)
            return e.Descr;
    // AddCodeEntry changes the table it is given, and its result is the index of the new entry. A
    // report on an unknown code therefore leaves an extra entry in Languages or MatchPrograms.
    return table[size_t(AddCodeEntry(table, code))].Descr;
}

} // namespace

std::string BuildInstallationReport()
{
    std::string r = Text(21) + kEol;
    bool listed = false;
    // A group with an empty Id is passed over, so a machine whose ColGroup is empty appears under
    // no heading.
    for (const GroupEntry& g : Groups) {
        if (g.Id.empty())
            continue;
        r += kIndent + g.Name + kEol;
        for (const TessoraMachine& m : Machines)
            if (!m.IsEmpty() && m.ColGroup == g.Id) {
                r += kIndent + kIndent + m.Descr + kEol;
                listed = true;
            }
    }
    // The flag counts machines, not groups: two groups without machines give their two names and
    // then Text(25), the same entry the other sections use for a missing value.
    if (!listed)
        r += kIndent + Text(25) + kEol;
    r += Separator();

    r += Text(24) + kEol;
    TessoraSpectro installed;
    installed.LoadSpectro();
    // Stays Text(25) when the stored instrument's code matches no entry of Spectros.
    std::string instrument = Text(25);
    for (const TessoraSpectro& s : Spectros)
        if (s.cod == installed.cod) {
            instrument = s.Descr;
            break;
        }
    r += kIndent + instrument + kEol + Separator();

    r += Text(26) + kEol;
    const std::string language = kitsettings::Read(key::StartupLanguage);
    // An empty code must not reach CodeText, which would add it to Languages as a new entry.
    r += kIndent + (language.empty() ? Text(25) : CodeText(Languages, language)) + kEol + Separator();

    r += Text(27) + kEol;
    r += kIndent + (kitsettings::Read(key::OptionsPassword).empty() ? Text(25) : kPasswordMask) + kEol + Separator();

    r += Text(28) + kEol;
    std::string matching = kitsettings::Read(key::OptionsColorMatching);
    // With no mode stored, the first entry of MatchPrograms is reported in its place.
    if (matching.empty() && !MatchPrograms.empty())
        matching = MatchPrograms[0].Code;
    r += kIndent + CodeText(MatchPrograms, matching) + kEol;
    return r;
}

frmReport::frmReport() : KitForm("frmReport")
{
    setMinimumSize(600, 400);
    auto* row = KitPageRow(this, picTessAdmin);
    auto* col = new QVBoxLayout;
    row->addLayout(col, 1);
    lblReport = new QLabel(this);
    lblReport->setObjectName("lblReport");
    txtReport = new QPlainTextEdit(this);
    txtReport->setObjectName("txtReport");
    txtReport->setReadOnly(true);
    txtReport->setLineWrapMode(QPlainTextEdit::NoWrap);
    col->addWidget(lblReport);
    col->addWidget(txtReport, 1);
    auto* buttons = new QHBoxLayout;
    col->addLayout(buttons);
    cmdConfig = new QPushButton(this);
    cmdConfig->setObjectName("cmdConfig");
    cmdGoBack = new QPushButton(this);
    cmdGoBack->setObjectName("cmdGoBack");
    buttons->addStretch();
    buttons->addWidget(cmdConfig);
    buttons->addWidget(cmdGoBack);
    connect(cmdConfig, &QPushButton::clicked, this, [this] {
        bAskExit = false;
        close();
    });
    connect(cmdGoBack, &QPushButton::clicked, this, [this] {
        // In installation mode back leaves the kit.
        bAskExit = (EditionFlags & EF_INST) != 0;
        close();
    });
}

void frmReport::FormLoad()
{
    const bool inst = (EditionFlags & EF_INST) != 0;
    setWindowTitle("TESSADMIN - " + QText(3));
    picTessAdmin->setPixmap(QPixmap::fromImage(KitImage("INSTALL.BMP")));
    lblReport->setText(QText(29));
    cmdConfig->setText(QText(13));
    cmdConfig->setVisible(inst);
    cmdGoBack->setText(QText(inst ? 2 : 14));
    // Must come before the report is built, since the report walks Machines.
    LoadMachines();
    // The report ends its lines in CR LF; without the CRs the text box gets plain line feeds.
    txtReport->setPlainText(plat::ToQ(BuildInstallationReport()).remove('\r'));
    resize(600, 450);
}

void frmReport::closeEvent(QCloseEvent* e)
{
    const bool inst = (EditionFlags & EF_INST) != 0;
    // Outside the installation edition the second argument is false whatever bAskExit holds. In
    // that edition a set bAskExit passes true, and a cleared one skips this branch and goes on to
    // the configuration.
    if (bAskExit || !inst) {
        if (KitCloseOrBack(this, bAskExit && inst))
            e->accept();
        else
            e->ignore();
        return;
    }
    // Back in the installation edition: on to the configuration; its back
    // returns to the installation window this report came from.
    e->accept();
    // The event is already accepted, so this window closes even when the configuration form cannot
    // be created.
    if (KitForm* config = KitForm::Create("frmConfig")) {
        config->m_pCaller = m_pCaller;
        config->resize(size());
        ShowAtMyPlace(config);
    }
}
