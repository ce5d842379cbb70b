/*
 * Loads the main program's options from the settings store into one page and writes them back key
 * by key. FormLoad fills the widgets with m_loading set, so that their signals do not count as
 * edits; later edits enable cmdSave. Save settles the delay and the password hash before its first
 * write, so bad input changes nothing in the store. The state of cmdSave also tells closeEvent
 * whether there are changes to offer for saving.
 */
#include "tessadmin/frmConfigOpt.h"

#include "tessadmin/KitHelpers.h"
#include "tessadmin/KitPages.h"
#include "tessadmin/KitSettings.h"
#include "tessadmin/KitStartup.h"
#include "tessadmin/modMain.h"

#include "platform/codepage.h"
#include "platform/password.h"
#include "platform/prompt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <climits>
#include <cmath>
#include <cstdio>

KIT_REGISTER_FORM(frmConfigOpt);

using namespace modMain;
namespace key = settings::key;

namespace {

// Half to even, as the main program's settings were always rounded.
double RoundEven(double v)
{
    // Relies on the default floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(v);
}

// Fills a list from a code table and selects the code (any case); a code
// the table lacks is added to it and selected.
void FillCodes(QComboBox* combo, std::vector<CodeEntry>& table, const std::string& code)
{
    // The first match wins, since later entries are skipped once found is set.
    int found = -1;
    for (size_t i = 0; i < table.size(); ++i)
        if (found < 0 && plat::ToQ(table[i].Code).compare(plat::ToQ(code), Qt::CaseInsensitive) == 0)
            found = int(i);
    // Has to happen before the combo is filled, so that the new entry gets an item too. The table
    // is the caller's, so the addition outlives this page.
    if (found < 0)
        found = AddCodeEntry(table, code);
    // Items are added in table order, which makes the table index valid as the combo index. This
    // holds only if the combo was empty on entry.
    for (const CodeEntry& e : table)
        combo->addItem(plat::ToQ(e.Descr), plat::ToQ(e.Code));
    combo->setCurrentIndex(found);
}

std::string Code(const QComboBox* combo)
{
    // The code is the item's data, not its visible description; no selection gives an empty code.
    return combo->currentIndex() < 0 ? std::string() : plat::FromQ(combo->currentData().toString());
}

} // namespace

int DelayOption(const std::string& stored)
{
    // "30" selects 1 and "-1" selects 2, while "0" and other negatives such as "-5" fall back to
    // 0. The size test has to come first, because an oversized value would also pass v >= 1.
    const double v = RoundEven(TextToDouble(stored));
    if (v > INT_MAX)
        return 0; // no whole number of seconds: the main program's default
    if (v >= 1)
        return 1;
    return v == -1 ? 2 : 0;
}

std::optional<int> DelaySeconds(const std::string& typed)
{
    const QString t = plat::ToQ(typed).trimmed();
    bool ok = false;
    // The user's own number format is tried first. Where the comma is not the decimal sign, "2,5"
    // fails here and is read below as 2.5, which rounds to 2.
    double v = QLocale().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(QString(t).replace(',', '.'), &ok);
    // The parser also accepts words such as "nan" and "inf". NaN would slip through the range
    // test, as each comparison with it is false.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    // Rounding comes before the range test, so -0.4 counts as 0 while -0.6 becomes -1 and is
    // refused. The test also keeps the cast to int within range.
    v = RoundEven(v);
    if (v < 0 || v > INT_MAX)
        return std::nullopt;
    return int(v);
}

frmConfigOpt::frmConfigOpt() : KitForm("frmConfigOpt")
{
    auto* row = KitPageRow(this, picTessAdmin);
    auto* col = new QVBoxLayout;
    row->addLayout(col, 1);
    auto* form = new QFormLayout;
    col->addLayout(form);
    // Returns the widget it names, so one expression can create, name and assign it.
    const auto named = [](auto* w, const char* name) {
        w->setObjectName(name);
        return w;
    };
    lblLang = named(new QLabel(this), "lblLang");
    cboLang = named(new QComboBox(this), "cboLang");
    lblPwd = named(new QLabel(this), "lblPwd");
    txtPwd = named(new QLineEdit(this), "txtPwd");
    txtPwd->setEchoMode(QLineEdit::Password);
    chkNoPwd = named(new QCheckBox(this), "chkNoPwd");
    lblCM = named(new QLabel(this), "lblCM");
    cboCM = named(new QComboBox(this), "cboCM");
    lblLabelPrint = named(new QLabel(this), "lblLabelPrint");
    cboLabelPrint = named(new QComboBox(this), "cboLabelPrint");
    form->addRow(lblLang, cboLang);
    form->addRow(lblPwd, txtPwd);
    form->addRow(nullptr, chkNoPwd);
    form->addRow(lblCM, cboCM);
    form->addRow(lblLabelPrint, cboLabelPrint);
    fraDispInit = named(new QGroupBox(this), "fraDispInit");
    auto* grid = new QGridLayout(fraDispInit);
    // The three buttons share one parent, which makes them exclusive without a button group. Their
    // index is the number DelayOption returns, and the delay box sits beside button 1.
    for (int i = 0; i < 3; ++i) {
        optDispInit[i] = new QRadioButton(fraDispInit);
        optDispInit[i]->setObjectName(QString("optDispInit%1").arg(i));
        grid->addWidget(optDispInit[i], i, 0);
    }
    txtDispInitDelay = named(new QLineEdit(fraDispInit), "txtDispInitDelay");
    txtDispInitDelay->setMaximumWidth(80);
    grid->addWidget(txtDispInitDelay, 1, 1);
    col->addWidget(fraDispInit);
    col->addStretch();
    auto* buttons = new QHBoxLayout;
    col->addLayout(buttons);
    cmdSave = named(new QPushButton(this), "cmdSave");
    cmdGoBack = named(new QPushButton(this), "cmdGoBack");
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdGoBack);

    for (QComboBox* c : {cboLang, cboCM, cboLabelPrint})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    connect(txtPwd, &QLineEdit::textChanged, this, [this] { Changed(); });
    // Text already typed stays in the disabled box, but Save ignores it while the removal is
    // ticked.
    connect(chkNoPwd, &QCheckBox::toggled, this, [this](bool on) {
        txtPwd->setEnabled(!on);
        Changed();
    });
    // A switch fires twice, once for the button going off and once for the one going on; only the
    // second is handled.
    for (int i = 0; i < 3; ++i)
        connect(optDispInit[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (!on)
                return;
            txtDispInitDelay->setEnabled(i == 1);
            Changed();
        });
    // Waits for Return or loss of focus instead of each key, so a half-typed or invalid delay does
    // not enable Save.
    connect(txtDispInitDelay, &QLineEdit::editingFinished, this, [this] {
        if (!m_loading && optDispInit[1]->isChecked() && DelaySeconds(plat::FromQ(txtDispInitDelay->text())))
            cmdSave->setEnabled(true);
    });
    SelectAllOnFocus(txtPwd);
    SelectAllOnFocus(txtDispInitDelay);
    connect(cmdSave, &QPushButton::clicked, this, &frmConfigOpt::Save);
    connect(cmdGoBack, &QPushButton::clicked, this, [this] {
        // If the close is refused, the page stays open and the flag must be set again for the next
        // attempt.
        bAskExit = false;
        if (!close())
            bAskExit = true;
    });
}

void frmConfigOpt::Changed()
{
    if (!m_loading)
        cmdSave->setEnabled(true);
}

void frmConfigOpt::FormLoad()
{
    m_loading = true;
    setWindowTitle("TESSADMIN - " + QText(3) + " - " + QText(22));
    picTessAdmin->setPixmap(QPixmap::fromImage(KitImage("OPTIONS.BMP")));
    lblLang->setText(QText(26));
    lblPwd->setText(QText(27));
    chkNoPwd->setText(QText(261));
    lblCM->setText(QText(28));
    lblLabelPrint->setText(QText(213));
    fraDispInit->setTitle(QText(154));
    optDispInit[0]->setText(QText(155));
    optDispInit[1]->setText(QText(133));
    optDispInit[2]->setText(QText(156));
    cmdSave->setText(QText(38));
    cmdGoBack->setText(QText(14));

    // With nothing stored, the language falls back to "I" and the matching mode to the first entry
    // of its table.
    std::string language = kitsettings::Read(key::StartupLanguage);
    FillCodes(cboLang, Languages, language.empty() ? "I" : language);
    std::string matching = kitsettings::Read(key::OptionsColorMatching);
    FillCodes(cboCM, MatchPrograms, matching.empty() && !MatchPrograms.empty() ? MatchPrograms[0].Code : matching);
    cboLabelPrint->addItem(QText(214));
    cboLabelPrint->addItem(QText(215));
    cboLabelPrint->setCurrentIndex(RoundEven(TextToDouble(kitsettings::Read(key::LabelPrint, "0"))) == 1 ? 1 : 0);

    const std::string delay = kitsettings::Read(key::OptionsDelayDispenserInit, "0");
    const int option = DelayOption(delay);
    optDispInit[option]->setChecked(true);
    // The text goes in as stored, not rounded; the other two options show a neutral 0.
    txtDispInitDelay->setText(option == 1 ? plat::ToQ(delay) : QString("0"));
    txtDispInitDelay->setEnabled(option == 1);
    // What is shown now equals what is stored, so there is nothing to save yet.
    cmdSave->setEnabled(false);
    m_loading = false;
    resize(600, 450);
}

std::optional<int> frmConfigOpt::ValidateDelay()
{
    auto seconds = DelaySeconds(plat::FromQ(txtDispInitDelay->text()));
    if (!seconds) {
        plat::Beep();
        txtDispInitDelay->setFocus();
        SelectAllText(txtDispInitDelay);
    }
    return seconds;
}

bool frmConfigOpt::Save()
{
    // Stays without a value for option 0. FormLoad reads a missing key as "0", which selects
    // option 0 again.
    std::optional<std::string> delay;
    if (optDispInit[1]->isChecked()) {
        auto seconds = ValidateDelay();
        if (!seconds)
            return false;
        // The box takes over the stored form, so a typed "2,5" is seen as "2" after the save.
        delay = std::to_string(*seconds);
        txtDispInitDelay->setText(plat::ToQ(*delay));
    } else if (optDispInit[2]->isChecked()) {
        delay = "-1";
    }
    std::optional<std::string> password; // nullopt: the stored one stays
    bool removePassword = chkNoPwd->isChecked();
    if (!removePassword && !txtPwd->text().isEmpty()) {
        // As the main program's password dialog keeps it: in capitals.
        password = plat::HashPassword(plat::FromQ(txtPwd->text().toUpper()));
        // An empty hash counts as a failure and ends the save before anything is written.
        if (password->empty()) {
            KitMessage(260, MB_OK | MB_ICONEXCLAMATION, {}, this);
            return false;
        }
    }

    const std::string lang = Code(cboLang);
    int id = 0;
    // Matched by position with the first entries of Languages, so that table's order must not
    // change. A code beyond the first four keeps id 0. The exact comparison works because the
    // combo holds the table's own spelling.
    static const int ids[] = {1040, 1033, 1036, 1031};
    for (size_t i = 0; i < 4 && i < Languages.size(); ++i)
        if (lang == Languages[i].Code) {
            id = ids[i];
            break;
        }
    char hex[16];
    // The id is stored in hexadecimal without a prefix: 1040 becomes "410".
    std::snprintf(hex, sizeof hex, "%X", unsigned(id));

    // The chain stops at the first failed write; keys written before it keep their new values.
    bool ok = kitsettings::WriteOrDelete(key::StartupLanguage, lang) &&
              kitsettings::Write(key::StartupLanguageId, std::string(hex));
    if (ok && removePassword)
        ok = kitsettings::Write(key::OptionsPassword, std::nullopt);
    else if (ok && password)
        ok = kitsettings::Write(key::OptionsPassword, password);
    ok = ok && kitsettings::WriteOrDelete(key::OptionsColorMatching, Code(cboCM)) &&
         kitsettings::Write(key::LabelPrint,
                            cboLabelPrint->currentIndex() == 1 ? std::optional<std::string>("1") : std::nullopt) &&
         kitsettings::Write(key::OptionsDelayDispenserInit, delay);
    if (!ok) {
        KitMessage(260, MB_OK | MB_ICONEXCLAMATION, {}, this);
        cmdSave->setEnabled(true);
        return false;
    }
    if (password || removePassword) {
        // Saved: the box empties again, so a second save keeps it.
        m_loading = true;
        // Both calls fire change signals, and m_loading stops them from enabling Save. Unticking
        // the box also makes txtPwd editable again.
        txtPwd->clear();
        chkNoPwd->setChecked(false);
        m_loading = false;
    }
    cmdSave->setEnabled(false);
    return true;
}

void frmConfigOpt::closeEvent(QCloseEvent* e)
{
    if (KitCloseEditPage(this, cmdSave->isEnabled(), [this] { return Save(); }))
        e->accept();
    else
        e->ignore();
}
