/*
 * Edits the main program's settings on fourteen sub-pages, shown one at a time beside a list. The
 * constructor builds the controls, FormLoad fills in texts and values, and SaveMiscSettings checks
 * the numbers and writes key after key. TextRows ties most text boxes to their keys for both
 * loading and saving; units, check boxes, program folders and quality limits are handled
 * separately. The enabled state of cmdSave is the record of unsaved changes: Changed sets it and
 * closeEvent reads it.
 */
#include "tessadmin/frmMisc.h"

#include "tessadmin/KitHelpers.h"
#include "tessadmin/KitPages.h"
#include "tessadmin/KitSettings.h"
#include "tessadmin/modMain.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

KIT_REGISTER_FORM(frmMisc);

using namespace modMain;
namespace key = settings::key;

namespace {

// The list and the sub-pages: wider and higher than the original's 170
// and 215 by 260 pixels, as our fonts are.
constexpr int kListWidth = 190, kFrameLeft = kListWidth + 10, kFrameWidth = 300, kFrameHeight = 300;

// List texts of the fourteen sub-pages.
const int kPageTexts[frmMisc::kPages] = {147, 149, 24, 151, 152, 148, 150, 139, 169, 175, 184, 188, 198, 219};

// A text box and its key: text written as typed, empty deletes the key.
struct TextRow {
    // A pointer to member, so the table needs no form object: this->*field gives the box.
    QLineEdit* frmMisc::*field;
    settings::File file;
    const char* section;
    const char* name;
};

// Takes the three parts from whatever key type is passed, so keys of different types can share one
// table.
template <class Key> TextRow Row(QLineEdit* frmMisc::*field, const Key& k)
{
    return {field, k.file, k.section, k.name};
}

} // namespace

// Accepts the decimal sign of the default locale, and otherwise a comma or a dot: "2,5" is then
// read as "2.5" in the C locale. Blank text is not numeric, so a caller that allows an empty box
// must test for it first.
bool IsNumericText(const std::string& text)
{
    const QString t = plat::ToQ(text).trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    QLocale().toDouble(t, &ok);
    if (!ok)
        QLocale::c().toDouble(QString(t).replace(',', '.'), &ok);
    return ok;
}

// Gives two decimals and a dot, so a stored 1.5 becomes "1.50".
std::string UnitSizeText(const std::string& stored)
{
    if (stored.empty())
        return {}; // the main program keeps its own default
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", TextToDouble(stored));
    std::string s = buf;
    // snprintf uses the decimal sign of the C runtime's locale, which may be a comma.
    for (char& c : s)
        if (c == ',')
            c = '.';
    return s;
}

frmMisc::frmMisc() : KitForm("frmMisc")
{
    lstMisc = new QListWidget(this);
    lstMisc->setObjectName("lstMisc");
    lstMisc->setGeometry(5, 5, kListWidth, kFrameHeight);
    // The frames come before the other controls, which are placed in fraMisc[page]. The same index
    // is the row in lstMisc and the place in kPageTexts, so the three must stay in step.
    for (int i = 0; i < kPages; ++i) {
        fraMisc[i] = new QGroupBox(this);
        fraMisc[i]->setObjectName(QString("fraMisc%1").arg(i));
        new QVBoxLayout(fraMisc[i]);
    }
    cmdSave = new QPushButton(this);
    cmdSave->setObjectName("cmdSave");
    cmdSave->setGeometry(kFrameLeft, kFrameHeight + 10, 100, 25);
    cmdGoBack = new QPushButton(this);
    cmdGoBack->setObjectName("cmdGoBack");
    cmdGoBack->setGeometry(kFrameLeft + 115, kFrameHeight + 10, 100, 25);

    chkFormulaWeight = AddCheck(0, "chkFormulaWeight", 121);
    // Puts a label and a combo at the end of a page. Only the text number is noted here; FormLoad
    // turns it into words.
    const auto combo = [this](int page, const char* name, const char* labelName, int text, QLabel*& label) {
        label = new QLabel(fraMisc[page]);
        label->setObjectName(labelName);
        m_labelTexts.emplace_back(label, text);
        auto* c = new QComboBox(fraMisc[page]);
        c->setObjectName(name);
        fraMisc[page]->layout()->addWidget(label);
        fraMisc[page]->layout()->addWidget(c);
        return c;
    };
    cboFormulaUnit = combo(0, "cboFormulaUnit", "lblFormulaUnit", 65, lblFormulaUnit);
    cboFormulaFraction = combo(0, "cboFormulaFraction", "lblFormulaFraction", 66, lblFormulaFraction);
    cboFormulaPrecision = combo(0, "cboFormulaPrecision", "lblFormulaPrecision", 67, lblFormulaPrecision);
    // Values that are not in the lists can be typed, which is why SaveMiscSettings checks these
    // combos for numbers.
    for (QComboBox* c : {cboFormulaUnit, cboFormulaFraction, cboFormulaPrecision})
        c->setEditable(true);

    txtTinStandard = AddText(1, "TinStandard", 134);
    txtTinUM = AddText(1, "TinUM", 135);
    txtSpectroMaxRead = AddText(2, "SpectroMaxRead", 137);
    txtArchivePath = AddText(3, "ArchivePath", 136);
    AddBrowse(3, "cmdArchiveBrowse", txtArchivePath, true);
    txtScreenSaverDelay = AddText(4, "ScreenSaverDelay", 133);
    for (int i = 0; i < 3; ++i) {
        const std::string name = "ProgramsPath" + std::to_string(i);
        txtProgramsPath[i] = AddText(5, name.c_str(), 130 + i);
        AddBrowse(5, ("cmdProgramsBrowse" + std::to_string(i)).c_str(), txtProgramsPath[i], true);
    }
    txtVellorName = AddText(6, "VellorName", 138);
    for (int i = 0; i < 7; ++i)
        txtQualityLimit[i] = AddText(7, ("QualityLimit" + std::to_string(i)).c_str(), 140 + i);

    // AddText hands out these labels so that AddBrowse can use their text as the title of the file
    // dialog.
    QLabel *lblExe = nullptr, *lblFormula = nullptr, *lblLog = nullptr;
    txtGeCoTcpPath = AddText(8, "GeCoTcpPath", 171);
    AddBrowse(8, "cmdGeCoTcpBrowse0", txtGeCoTcpPath, true);
    txtGeCoTcpExe = AddText(8, "GeCoTcpExe", 170, &lblExe);
    // Keeps only the file name and starts in the folder typed in txtGeCoTcpPath. That box must
    // exist by now, as AddBrowse copies the pointer.
    AddBrowse(8, "cmdGeCoTcpBrowse1", txtGeCoTcpExe, false, lblExe, 161, kProgramFiles, true, txtGeCoTcpPath);
    txtGeCoTcpName = AddText(8, "GeCoTcpName", 138);
    txtGeCoTcpFormula = AddText(8, "GeCoTcpFormula", 172, &lblFormula);
    AddBrowse(8, "cmdGeCoTcpBrowse2", txtGeCoTcpFormula, false, lblFormula, 162, "*");
    txtGeCoTcpLog = AddText(8, "GeCoTcpLog", 181, &lblLog);
    AddBrowse(8, "cmdGeCoTcpBrowse3", txtGeCoTcpLog, false, lblLog, 162, "*");

    QLabel* lblDll = nullptr;
    txtNitPath = AddText(9, "NitPath", 176);
    AddBrowse(9, "cmdNitBrowse0", txtNitPath, true);
    txtNitDll = AddText(9, "NitDll", 177, &lblDll);
    AddBrowse(9, "cmdNitBrowse1", txtNitDll, false, lblDll, 180, "*.dll *.so", true, txtNitPath);
    chkNitLog = AddCheck(9, "chkNitLog", 178);
    chkNitPrivileges = AddCheck(9, "chkNitPrivileges", 179);
    chkNitWeight = AddCheck(9, "chkNitWeight", 195);

    // The three outside driver programs share one shape: folder, program,
    // name.
    struct Driver {
        int page;
        const char* prefix;
        const char *pathName, *exeName, *nameName;
        // Addresses of the form's own pointers. The loop below fills them with AddText and reads
        // them back for AddBrowse, so the order inside the loop matters.
        QLineEdit **path, **exe, **name;
    };
    const Driver drivers[] = {
        {10, "Archimede", "ArchimedeInstallPath", "ArchimedeExe", "ArchimedeDriverName", &txtArchimedeInstallPath,
         &txtArchimedeExe, &txtArchimedeDriverName},
        {11, "Lenteq", "LenteqPath", "LenteqModule", "LenteqName", &txtLenteqPath, &txtLenteqModule, &txtLenteqName},
        {12, "Tecmec", "TecmecPath", "TecmecModule", "TecmecName", &txtTecmecPath, &txtTecmecModule, &txtTecmecName},
    };
    for (const Driver& d : drivers) {
        QLabel* lbl = nullptr;
        *d.path = AddText(d.page, d.pathName, 185);
        AddBrowse(d.page, (std::string("cmd") + d.prefix + "Browse0").c_str(), *d.path, true);
        *d.exe = AddText(d.page, d.exeName, 186, &lbl);
        AddBrowse(d.page, (std::string("cmd") + d.prefix + "Browse1").c_str(), *d.exe, false, lbl, 161, kProgramFiles,
                  true, *d.path);
        *d.name = AddText(d.page, d.nameName, 187);
    }
    QLabel* lblMethod = nullptr;
    // Added after the loop so that it stands under the three driver boxes of page 12.
    cboTecmecMethod = combo(12, "cboTecmecMethod", "lblTecmecMethod", 199, lblMethod);
    QLabel* lblDosaExe = nullptr;
    txtGeCoDosaPath = AddText(13, "GeCoDosaPath", 221);
    AddBrowse(13, "cmdGeCoDosaBrowse0", txtGeCoDosaPath, true);
    txtGeCoDosaExe = AddText(13, "GeCoDosaExe", 170, &lblDosaExe);
    AddBrowse(13, "cmdGeCoDosaBrowse1", txtGeCoDosaExe, false, lblDosaExe, 161, kProgramFiles, true, txtGeCoDosaPath);
    for (QGroupBox* f : fraMisc)
        static_cast<QVBoxLayout*>(f->layout())->addStretch();
    // Every box selects its text on the focus, but the NIT folder and
    // library.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (e != txtNitPath && e != txtNitDll && !qobject_cast<QComboBox*>(e->parentWidget()))
            SelectAllOnFocus(e);
    // The edit fields inside these combos were left out of the loop above, since the combos are
    // hooked here as a whole.
    for (QComboBox* c : {cboFormulaUnit, cboFormulaFraction, cboFormulaPrecision})
        SelectAllOnFocus(c);

    connect(lstMisc, &QListWidget::currentRowChanged, this, &frmMisc::ShowPage);
    connect(chkFormulaWeight, &QCheckBox::toggled, this, [this] {
        UpdateWeightControls();
        Changed();
    });
    // Typing comes through editTextChanged and a pick from the list through currentIndexChanged,
    // so both are watched.
    for (QComboBox* c : {cboFormulaUnit, cboFormulaFraction, cboFormulaPrecision}) {
        connect(c, &QComboBox::editTextChanged, this, [this] { Changed(); });
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    }
    connect(cboTecmecMethod, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    for (QCheckBox* c : {chkNitLog, chkNitPrivileges, chkNitWeight})
        connect(c, &QCheckBox::toggled, this, [this] { Changed(); });
    connect(cmdSave, &QPushButton::clicked, this, &frmMisc::SaveMiscSettings);
    // bAskExit is off for this close only; if the window stays, the flag is set again.
    connect(cmdGoBack, &QPushButton::clicked, this, [this] {
        bAskExit = false;
        if (!close())
            bAskExit = true;
    });
}

// Adds the label and box at the end of the page, so the order of calls is the order on screen. The
// box gets a row layout of its own, kept in m_rows, where AddBrowse can later put a button beside
// it.
QLineEdit* frmMisc::AddText(int page, const char* name, int labelText, QLabel** labelOut)
{
    auto* label = new QLabel(fraMisc[page]);
    label->setObjectName(QString("lbl") + name);
    m_labelTexts.emplace_back(label, labelText);
    auto* edit = new QLineEdit(fraMisc[page]);
    edit->setObjectName(QString("txt") + name);
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    auto* lay = static_cast<QVBoxLayout*>(fraMisc[page]->layout());
    lay->addWidget(label);
    lay->addLayout(row);
    m_rows.emplace_back(edit, row);
    connect(edit, &QLineEdit::textChanged, this, [this] { Changed(); });
    if (labelOut)
        *labelOut = label;
    return edit;
}

QCheckBox* frmMisc::AddCheck(int page, const char* name, int text)
{
    auto* check = new QCheckBox(fraMisc[page]);
    check->setObjectName(name);
    m_labelTexts.emplace_back(nullptr, text);
    // FormLoad finds the check boxes by type and takes their text number from this property, so a
    // check box made in another way must set it too.
    check->setProperty("kitText", text);
    fraMisc[page]->layout()->addWidget(check);
    return check;
}

// Puts a button beside target, which AddText must have made already, or the button gets no place
// in a layout. With folder set it asks for a folder; otherwise it asks for a file, and nameOnly
// cuts the path off. An empty result leaves the box alone.
void frmMisc::AddBrowse(int page, const char* name, QLineEdit* target, bool folder, QLabel* title, int filterText,
                        const char* pattern, bool nameOnly, QLineEdit* startIn)
{
    auto* button = new QPushButton("...", fraMisc[page]);
    button->setObjectName(name);
    button->setFixedWidth(28);
    for (auto& [edit, row] : m_rows)
        if (edit == target)
            row->addWidget(button);
    // The arguments are captured by value, so pattern must be text that outlives the form's use,
    // such as a literal. The title and start folder are read at the click, when FormLoad has set
    // the texts.
    connect(button, &QPushButton::clicked, this, [=, this] {
        std::string chosen;
        if (folder) {
            chosen = BrowseForFolder(this);
            // The main program joins a folder and a file name directly.
            if (!chosen.empty())
                chosen = plat::WithTrailingSlash(chosen);
        } else {
            const std::string start = startIn ? plat::FromQ(startIn->text().trimmed()) : std::string();
            chosen = BrowseForFile(this, title ? title->text() : QString(), {{QText(filterText), pattern}},
                                   start.empty() ? KitDir : start);
            // In "C:/Drv/run.exe" the last slash is at 6, so "run.exe" remains. Without a slash,
            // npos + 1 is 0 and the text stays whole.
            if (!chosen.empty() && nameOnly)
                chosen = chosen.substr(chosen.find_last_of('/') + 1);
        }
        if (!chosen.empty())
            target->setText(plat::ToQ(chosen));
    });
}

// FormLoad's own filling of the boxes also ends up here; m_loading keeps it from counting as an
// edit.
void frmMisc::Changed()
{
    if (!m_loading)
        cmdSave->setEnabled(true);
}

void frmMisc::FormLoad()
{
    m_loading = true;
    setWindowTitle("TESSADMIN - " + QText(4) + " - " + QText(104));
    cmdGoBack->setText(QText(14));
    cmdSave->setText(QText(38));
    for (int i = 0; i < kPages; ++i) {
        const QString item = QString::number(i) + " - " + QText(kPageTexts[i]);
        lstMisc->addItem(item);
        fraMisc[i]->setTitle(item);
        fraMisc[i]->setGeometry(kFrameLeft, 5, kFrameWidth, kFrameHeight);
    }
    for (auto [label, text] : m_labelTexts)
        if (label)
            label->setText(QText(text));
    for (QCheckBox* c : findChildren<QCheckBox*>())
        c->setText(QText(c->property("kitText").toInt()));
    FillUnitCombos(cboFormulaUnit, cboFormulaFraction, cboFormulaPrecision);
    for (int t : {200, 201, 202})
        cboTecmecMethod->addItem(QText(t));
    LoadMiscSettings();
    // Needed besides the toggled handler, because loading "off" into an unchecked box emits no
    // signal.
    UpdateWeightControls();
    lstMisc->setCurrentRow(0);
    // The list signals only a change of row, so page 0 is shown explicitly in case row 0 was
    // already current.
    ShowPage(0);
    // Comes before m_loading is cleared, so the page starts as unchanged and edits count from
    // here.
    cmdSave->setEnabled(false);
    m_loading = false;
    setFixedSize(kFrameLeft + kFrameWidth + 5, kFrameHeight + 45);
}

// The frames lie on the same spot, so only one may be visible. An index of -1, sent when the list
// has no current row, hides them all.
void frmMisc::ShowPage(int index)
{
    for (int i = 0; i < kPages; ++i)
        fraMisc[i]->setVisible(i == index);
}

// By weight only the precision applies, otherwise the unit and its fraction. SaveMiscSettings
// checks just the enabled combos, so this choice must agree with the branch it writes.
void frmMisc::UpdateWeightControls()
{
    const bool weight = chkFormulaWeight->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{lblFormulaUnit, cboFormulaUnit, lblFormulaFraction, cboFormulaFraction})
        w->setEnabled(!weight);
    lblFormulaPrecision->setEnabled(weight);
    cboFormulaPrecision->setEnabled(weight);
}

namespace {

// Every text box of the table after the units, in table order.
std::vector<TextRow> TextRows()
{
    // The order matters: SaveMiscSettings writes ranges of this table by index, with other keys in
    // between. A row added, removed or moved here needs the bounds there adjusted. Loading does
    // not depend on the order.
    return {
        Row(&frmMisc::txtTinStandard, key::OptionsDefCan),
        Row(&frmMisc::txtTinUM, key::OptionsDefCanUM),
        Row(&frmMisc::txtSpectroMaxRead, key::OptionsMaxMeasures),
        Row(&frmMisc::txtArchivePath, key::OptionsDriveUpdate),
        Row(&frmMisc::txtScreenSaverDelay, key::OptionsSlideDelay),
        Row(&frmMisc::txtVellorName, key::MerinCaption),
        Row(&frmMisc::txtGeCoTcpPath, key::GeCoTcpDirectory),
        Row(&frmMisc::txtGeCoTcpExe, key::GeCoTcpExe),
        Row(&frmMisc::txtGeCoTcpName, key::GeCoTcpCaption),
        Row(&frmMisc::txtGeCoTcpFormula, key::GeCoTcpFileFormula),
        Row(&frmMisc::txtGeCoTcpLog, key::GeCoTcpFileLog),
        Row(&frmMisc::txtNitPath, key::NitDataPath),
        Row(&frmMisc::txtNitDll, key::NitDll),
        Row(&frmMisc::txtArchimedeDriverName, key::ArchimedeDriverName),
        Row(&frmMisc::txtArchimedeExe, key::ArchimedeExeName),
        Row(&frmMisc::txtArchimedeInstallPath, key::ArchimedeInstallPath),
        Row(&frmMisc::txtLenteqName, key::LenteqName),
        Row(&frmMisc::txtLenteqPath, key::LenteqPath),
        Row(&frmMisc::txtLenteqModule, key::LenteqModule),
        Row(&frmMisc::txtTecmecName, key::TecmecName),
        Row(&frmMisc::txtTecmecPath, key::TecmecPath),
        Row(&frmMisc::txtTecmecModule, key::TecmecModule),
        Row(&frmMisc::txtGeCoDosaPath, key::GeCoDosaInstallPath),
        Row(&frmMisc::txtGeCoDosaExe, key::GeCoDosaExeName),
    };
}

// Arrays of text boxes and their keys.
const settings::DoubleKey* const kQuality[7] = {&key::OptionsQualityLm, &key::OptionsQualityLp, &key::OptionsQualityAm,
                                                &key::OptionsQualityAp, &key::OptionsQualityBm, &key::OptionsQualityBp,
                                                &key::OptionsQualityE};

std::string Text(QLineEdit* e)
{
    return plat::FromQ(e->text());
}

std::string Text(QComboBox* c)
{
    return plat::FromQ(c->currentText());
}

} // namespace

// OptionsUnitD has two meanings, told apart by OptionsUnitW. With "1" there it holds the
// reciprocal of the precision; otherwise it is the fraction that goes with the unit. Only the
// combos of the mode in force get a value, and the others are emptied.
void frmMisc::LoadMiscSettings()
{
    const bool weight = kitsettings::Read(key::OptionsUnitW) == "1";
    chkFormulaWeight->setChecked(weight);
    for (QComboBox* c : {cboFormulaUnit, cboFormulaFraction, cboFormulaPrecision}) {
        c->setCurrentIndex(-1);
        c->setEditText({});
    }
    if (weight) {
        SelectComboItem(cboFormulaPrecision, kitsettings::ReciprocalText(kitsettings::Read(key::OptionsUnitD)));
    } else {
        SelectComboItem(cboFormulaUnit, UnitSizeText(kitsettings::Read(key::OptionsUnitN)));
        SelectComboItem(cboFormulaFraction, kitsettings::Read(key::OptionsUnitD));
    }
    // DefCan and DefCanUM come first in the table, then the rest in order.
    std::vector<TextRow> rows = TextRows();
    // Missing keys are read with an empty default and empty boxes delete their key on saving, so
    // an unset key stays unset through a load and a save.
    for (const TextRow& r : rows)
        (this->*r.field)->setText(plat::ToQ(kitsettings::Read(r.file, r.section, r.name, {})));
    txtProgramsPath[0]->setText(plat::ToQ(kitsettings::Read(key::DirectoriesMerin)));
    txtProgramsPath[1]->setText(plat::ToQ(kitsettings::Read(key::DirectoriesSpeedy3)));
    txtProgramsPath[2]->setText(plat::ToQ(kitsettings::Read(key::EdelPath)));
    for (int i = 0; i < 7; ++i)
        txtQualityLimit[i]->setText(plat::ToQ(kitsettings::Read(*kQuality[i])));
    chkNitLog->setChecked(kitsettings::Read(key::NitLog, "0") == "1");
    chkNitPrivileges->setChecked(kitsettings::Read(key::NitPrivilegi, "0") == "1");
    chkNitWeight->setChecked(kitsettings::Read(key::NitTipoDosaggio, "0") == "1");
    m_dispenseMode = kitsettings::Read(key::TecmecDispenseMode, "0");
    // A stored 1.4 is rounded to 1 and selects the second entry; a 5 lies outside 0 to 2 and gives
    // -1.
    const double mode = std::nearbyint(TextToDouble(m_dispenseMode));
    // A method the list lacks shows no choice and is written back as read.
    cboTecmecMethod->setCurrentIndex(mode >= 0 && mode <= 2 ? int(mode) : -1);
}

// Checks all numbers before the first write, so a refused text leaves the settings untouched. Then
// it writes key after key until one fails; keys written before a failure stay written. Returns
// true only if every write succeeded.
bool frmMisc::SaveMiscSettings()
{
    const bool weight = chkFormulaWeight->isChecked();
    std::vector<std::pair<int, QWidget*>> numeric;
    // Each box is paired with its page so that a refusal can open it. Combos of the mode not in
    // force are disabled and passed over, and their text is not written either.
    for (QComboBox* c : {cboFormulaPrecision, cboFormulaUnit, cboFormulaFraction})
        if (c->isEnabled())
            numeric.emplace_back(0, c);
    numeric.emplace_back(1, txtTinStandard);
    numeric.emplace_back(2, txtSpectroMaxRead);
    numeric.emplace_back(4, txtScreenSaverDelay);
    for (QLineEdit* e : txtQualityLimit)
        numeric.emplace_back(7, e);
    for (auto [page, w] : numeric) {
        auto* combo = qobject_cast<QComboBox*>(w);
        const std::string t = combo ? Text(combo) : Text(static_cast<QLineEdit*>(w));
        // Empty text passes, since it means that the key is to be deleted.
        if (!t.empty() && !IsNumericText(t)) {
            KitMessage(68, MB_OK | MB_ICONEXCLAMATION, {}, this);
            // The page is opened first, so that the box is visible when it gets the focus.
            lstMisc->setCurrentRow(page);
            w->setFocus();
            return false;
        }
    }

    using kitsettings::Write;
    using kitsettings::WriteOrDelete;
    using Value = std::optional<std::string>;
    // Every later write hangs on this flag, through && or a loop test, so the first failure skips
    // the rest.
    bool ok;
    if (weight) {
        const std::string precision = Text(cboFormulaPrecision);
        // An empty precision removes both the unit and its divisor. Otherwise they are stored as 1
        // and the reciprocal, which LoadMiscSettings turns back.
        ok = Write(key::OptionsUnitW, Value("1")) &&
             Write(key::OptionsUnitN, precision.empty() ? std::nullopt : Value("1")) &&
             Write(key::OptionsUnitD, precision.empty() ? std::nullopt : Value(kitsettings::ReciprocalText(precision)));
    } else {
        // The weight key is deleted, not set to "0"; loading takes anything but "1" as this mode.
        ok = Write(key::OptionsUnitW, std::nullopt) && WriteOrDelete(key::OptionsUnitN, Text(cboFormulaUnit)) &&
             WriteOrDelete(key::OptionsUnitD, Text(cboFormulaFraction));
    }
    const std::vector<TextRow> rows = TextRows();
    // Writes the rows from "from" up to, but not including, "to". The flag ok is captured by
    // reference, so a failure here also stops the writes that follow.
    const auto writeRows = [&](size_t from, size_t to) {
        for (size_t i = from; ok && i < to; ++i)
            ok = kitsettings::Write(rows[i].file, rows[i].section, rows[i].name,
                                    Text(this->*rows[i].field).empty() ? std::nullopt
                                                                       : Value(Text(this->*rows[i].field)));
    };
    // The ranges must join without a gap. Their bounds are 0, 5, 6, 13, 22 and the table's end,
    // now 24, and the program folders, quality limits and check boxes are written between them.
    writeRows(0, 5); // DefCan .. Slide_Delay
    ok = ok && WriteOrDelete(key::DirectoriesMerin, Text(txtProgramsPath[0])) &&
         WriteOrDelete(key::DirectoriesSpeedy3, Text(txtProgramsPath[1])) &&
         WriteOrDelete(key::EdelPath, Text(txtProgramsPath[2]));
    writeRows(5, 6); // Merin Caption
    for (int i = 0; ok && i < 7; ++i)
        ok = WriteOrDelete(*kQuality[i], Text(txtQualityLimit[i]));
    writeRows(6, 13); // GeCoTcp, Nit folder and library
    // One check box serves two keys, and both are written out as "1" or "0". The other two check
    // boxes delete their key when off. Loading reads only NitTipoDosaggio.
    const Value nitWeight(chkNitWeight->isChecked() ? "1" : "0");
    ok = ok && Write(key::NitLog, chkNitLog->isChecked() ? Value("1") : std::nullopt) &&
         Write(key::NitPrivilegi, chkNitPrivileges->isChecked() ? Value("1") : std::nullopt) &&
         Write(key::NitTipoDosaggio, nitWeight) && Write(key::NitBilancia, nitWeight);
    writeRows(13, 22); // Archimede, Lenteq, Tecmec
    const int method = cboTecmecMethod->currentIndex();
    ok = ok && Write(key::TecmecDispenseMode, method >= 0 ? Value(std::to_string(method)) : Value(m_dispenseMode));
    writeRows(22, rows.size()); // GeCoDosa
    if (!ok) {
        KitMessage(260, MB_OK | MB_ICONEXCLAMATION, {}, this);
        // Keeps the changes marked as unsaved, so the technician can try again and closeEvent
        // still sees them.
        cmdSave->setEnabled(true);
        return false;
    }
    // The remembered mode follows the list only once the new value has been written.
    if (method >= 0)
        m_dispenseMode = std::to_string(method);
    cmdSave->setEnabled(false);
    return true;
}

// The state of cmdSave tells KitCloseEditPage whether there are changes, and the save goes along
// as a callback. The window closes only if the answer is true.
void frmMisc::closeEvent(QCloseEvent* e)
{
    if (KitCloseEditPage(this, cmdSave->isEnabled(), [this] { return SaveMiscSettings(); }))
        e->accept();
    else
        e->ignore();
}
