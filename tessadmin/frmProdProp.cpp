/*
 * Edits one product record of kitdata::Products in a two-tab form. FormLoad fills the fixed texts
 * and lists, and must run before SetProd, which selects entries in them while copying the record
 * into the controls. Edits enable cmdSave, which so doubles as the mark of unsaved changes.
 * SaveProd checks the controls first and then copies them back into the record in memory; it
 * writes no file itself. Closing goes through CloseRecordEditor, which is given SaveProd and a
 * test for an empty record.
 */
#include "tessadmin/frmProdProp.h"

#include "tessadmin/KitHelpers.h"
#include "tessadmin/ProductData.h"
#include "tessadmin/Regional.h"
#include "tessadmin/RecordEditor.h"
#include "tessadmin/SelectOnFocus.h"
#include "tessadmin/modMain.h"

#include "platform/atomicfile.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/textlines.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>
#include <strings.h>

KIT_REGISTER_FORM(frmProdProp);

using namespace modMain;

namespace {

// Each place matches the check box of the same index in chkFlags, and SetProd and SaveProd both
// rely on that order, as do the captions set in FormLoad.
const char kFlagLetters[4] = {'P', 'X', 'R', 'E'};
// Indexed by the row chosen in cboType. Row 0 has no letter, so its 0 entry adds nothing to the
// flags.
const char kTypeLetters[4] = {0, 'A', 'S', 'T'};

// Only the stored flags are upper-cased, so the letter passed in must be a capital. The cast is
// needed because toupper is undefined for negative char values.
bool HasLetter(const std::string& flags, char letter)
{
    for (char c : flags)
        if (std::toupper(static_cast<unsigned char>(c)) == letter)
            return true;
    return false;
}

std::string Trimmed(const QString& s)
{
    return plat::FromQ(s.trimmed());
}

// The object name is more than a label: FormLoad finds the group boxes by it, and Refuse
// recognises the tab pages by it.
template <class W> W* Make(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(name);
    return w;
}

} // namespace

frmProdProp::frmProdProp() : KitForm("frmProdProp")
{
    auto* outer = new QGridLayout(this);
    tabProd = Make<QTabWidget>(this, "tabProd");
    outer->addWidget(tabProd, 0, 0, 1, 3);
    cmdSave = Make<QPushButton>(this, "cmdSave");
    cmdGoBack = Make<QPushButton>(this, "cmdGoBack");
    outer->addWidget(cmdSave, 1, 1);
    outer->addWidget(cmdGoBack, 1, 2);
    outer->setColumnStretch(0, 1);

    auto* tab1 = Make<QWidget>(tabProd, "picTab0");
    auto* g1 = new QGridLayout(tab1);
    lblCode = Make<QLabel>(tab1, "lblCode");
    txtCode = Make<QLineEdit>(tab1, "txtCode");
    lblCodeVC = Make<QLabel>(tab1, "lblCodeVC");
    txtCodeVC = Make<QLineEdit>(tab1, "txtCodeVC");
    lblProdDesc = Make<QLabel>(tab1, "lblProdDesc");
    txtProdDesc = Make<QLineEdit>(tab1, "txtProdDesc");
    lblGroup = Make<QLabel>(tab1, "lblGroup");
    cboGroup = Make<QComboBox>(tab1, "cboGroup");
    lblDesc = Make<QLabel>(tab1, "lblDesc");
    cboDesc = Make<QComboBox>(tab1, "cboDesc");
    cboDesc->setEditable(true);
    lblTrademark = Make<QLabel>(tab1, "lblTrademark");
    cboTrademark = Make<QComboBox>(tab1, "cboTrademark");
    lblType = Make<QLabel>(tab1, "lblType");
    cboType = Make<QComboBox>(tab1, "cboType");
    chkWeight = Make<QCheckBox>(tab1, "chkWeight");
    lblUnit = Make<QLabel>(tab1, "lblUnit");
    cboUnit = Make<QComboBox>(tab1, "cboUnit");
    cboUnit->setEditable(true);
    lblFraction = Make<QLabel>(tab1, "lblFraction");
    cboFraction = Make<QComboBox>(tab1, "cboFraction");
    cboFraction->setEditable(true);
    lblPrecision = Make<QLabel>(tab1, "lblPrecision");
    cboPrecision = Make<QComboBox>(tab1, "cboPrecision");
    lblUMDesc = Make<QLabel>(tab1, "lblUMDesc");
    txtUMDesc = Make<QLineEdit>(tab1, "txtUMDesc");
    auto* fraConf = Make<QGroupBox>(tab1, "fraConf");
    auto* confRow = new QGridLayout(fraConf);
    lblConf = Make<QLabel>(fraConf, "lblConf");
    confRow->addWidget(lblConf, 0, 0, 1, 5);
    for (int i = 0; i < 5; ++i) {
        txtConf[i] = Make<QLineEdit>(fraConf, ("txtConf" + std::to_string(i)).c_str());
        confRow->addWidget(txtConf[i], 1, i);
    }
    // r is the next free grid row. The last widget placed in a row uses r++, so a caption and its
    // field land one above the other; the row left after the last one takes the spare height.
    int r = 0;
    g1->addWidget(lblCode, r, 0);
    g1->addWidget(lblCodeVC, r++, 1);
    g1->addWidget(txtCode, r, 0);
    g1->addWidget(txtCodeVC, r++, 1);
    g1->addWidget(lblProdDesc, r++, 0, 1, 2);
    g1->addWidget(txtProdDesc, r++, 0, 1, 2);
    g1->addWidget(lblGroup, r, 0);
    g1->addWidget(lblDesc, r++, 1);
    g1->addWidget(cboGroup, r, 0);
    g1->addWidget(cboDesc, r++, 1);
    g1->addWidget(lblTrademark, r, 0);
    g1->addWidget(lblType, r++, 1);
    g1->addWidget(cboTrademark, r, 0);
    g1->addWidget(cboType, r++, 1);
    g1->addWidget(chkWeight, r++, 0, 1, 2);
    g1->addWidget(lblUnit, r, 0);
    g1->addWidget(lblFraction, r++, 1);
    g1->addWidget(cboUnit, r, 0);
    g1->addWidget(cboFraction, r++, 1);
    g1->addWidget(lblPrecision, r, 0);
    g1->addWidget(lblUMDesc, r++, 1);
    g1->addWidget(cboPrecision, r, 0);
    g1->addWidget(txtUMDesc, r++, 1);
    g1->addWidget(fraConf, r++, 0, 1, 2);
    g1->setRowStretch(r, 1);

    auto* tab2 = Make<QWidget>(tabProd, "picTab1");
    auto* g2 = new QGridLayout(tab2);
    lblColPerc = Make<QLabel>(tab2, "lblColPerc");
    txtColPerc = Make<QLineEdit>(tab2, "txtColPerc");
    lblColOrder = Make<QLabel>(tab2, "lblColOrder");
    txtColOrder = Make<QLineEdit>(tab2, "txtColOrder");
    auto* fraFormul = Make<QGroupBox>(tab2, "fraFormul");
    auto* formulRow = new QGridLayout(fraFormul);
    lblFormul = Make<QLabel>(fraFormul, "lblFormul");
    formulRow->addWidget(lblFormul, 0, 0, 1, 5);
    for (int i = 0; i < 5; ++i) {
        txtFormul[i] = Make<QLineEdit>(fraFormul, ("txtFormul" + std::to_string(i)).c_str());
        formulRow->addWidget(txtFormul[i], 1, i);
    }
    auto* fraFlags = Make<QGroupBox>(tab2, "fraFlags");
    auto* flagsCol = new QGridLayout(fraFlags);
    for (int i = 0; i < 4; ++i) {
        chkFlags[i] = Make<QCheckBox>(fraFlags, ("chkFlags" + std::to_string(i)).c_str());
        flagsCol->addWidget(chkFlags[i], i, 0);
    }
    lblFile = Make<QLabel>(tab2, "lblFile");
    txtFile = Make<QLineEdit>(tab2, "txtFile");
    r = 0;
    g2->addWidget(lblColPerc, r, 0);
    g2->addWidget(lblColOrder, r++, 1);
    g2->addWidget(txtColPerc, r, 0);
    g2->addWidget(txtColOrder, r++, 1);
    g2->addWidget(fraFormul, r++, 0, 1, 2);
    g2->addWidget(fraFlags, r++, 0, 1, 2);
    g2->addWidget(lblFile, r++, 0, 1, 2);
    g2->addWidget(txtFile, r++, 0, 1, 2);
    g2->setRowStretch(r, 1);
    tabProd->addTab(tab1, QString());
    tabProd->addTab(tab2, QString());

    // Any change is an unsaved change.
    for (QLineEdit* e : {txtCode, txtCodeVC, txtProdDesc, txtUMDesc, txtFile, txtColPerc, txtColOrder})
        connect(e, &QLineEdit::textChanged, this, [this] { Changed(); });
    for (int i = 0; i < 5; ++i) {
        connect(txtConf[i], &QLineEdit::textChanged, this, [this] { Changed(); });
        connect(txtFormul[i], &QLineEdit::textChanged, this, [this] { Changed(); });
    }
    // These three can be typed in, and typing need not change the current index, so the text is
    // watched as well as the index below.
    for (QComboBox* c : {cboDesc, cboUnit, cboFraction})
        connect(c, &QComboBox::editTextChanged, this, [this] { Changed(); });
    for (QComboBox* c : {cboGroup, cboDesc, cboUnit, cboFraction, cboPrecision, cboTrademark, cboType})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    for (QCheckBox* c : chkFlags)
        connect(c, &QCheckBox::toggled, this, [this] { Changed(); });
    // activated fires only when the user picks an entry, not when SetProd sets the group. That
    // keeps loading a record from overwriting its own description with the group name.
    connect(cboGroup, &QComboBox::activated, this, [this] {
        Changed();
        if (EditionFlags & EF_SORVIK) {
            FillCatalogueList();
        } else {
            // The item data is a group number counted from 1, so 3 means Groups[2]; 0, which an
            // entry without data also gives, is skipped.
            const int slot = cboGroup->currentData().toInt();
            if (slot >= 1 && slot <= kMaxGroups)
                cboDesc->setEditText(plat::ToQ(Groups[slot - 1].Name));
        }
    });
    connect(chkWeight, &QCheckBox::toggled, this, [this] {
        UpdateWeightControls();
        Changed();
    });
    SelectOnFocus::Install(this);
    connect(cmdSave, &QPushButton::clicked, this, [this] { SaveProd(); });
    connect(cmdGoBack, &QPushButton::clicked, this, [this] {
        bAskExit = false;
        close();
    });
}

void frmProdProp::Changed()
{
    cmdSave->setEnabled(true);
}

void frmProdProp::FormLoad()
{
    bAskExit = true;
    setWindowTitle("TESSADMIN - " + QText(4) + " - " + QText(100));
    cmdGoBack->setText(QText(14));
    cmdSave->setText(QText(38));
    tabProd->setTabText(0, QText(108));
    tabProd->setTabText(1, QText(5));
    tabProd->setCurrentIndex(0);
    lblCode->setText(QText(109));
    lblCodeVC->setText(QText(110));
    lblProdDesc->setText(QText(59));
    lblGroup->setText(QText(111));
    lblDesc->setText(QText(112));
    lblTrademark->setText(QText(163));
    lblType->setText(QText(190));
    chkWeight->setText(QText(121));
    lblUnit->setText(QText(65));
    lblFraction->setText(QText(66));
    lblPrecision->setText(QText(67));
    lblConf->setText(QText(113));
    findChild<QGroupBox*>("fraConf")->setTitle(QText(113));
    lblUMDesc->setText(QText(61));
    lblColPerc->setText(QText(115));
    lblColOrder->setText(QText(116));
    findChild<QGroupBox*>("fraFormul")->setTitle(QText(122));
    lblFormul->setText(QText(123));
    findChild<QGroupBox*>("fraFlags")->setTitle(QText(117));
    lblFile->setText(QText(114));
    lblTrademark->setVisible(HasTrademarks);
    cboTrademark->setVisible(HasTrademarks);
    // The order has to follow kTypeLetters: text 191 is the row without a letter, then 192 is A,
    // 193 is S and 218 is T.
    for (int t : {191, 192, 193, 218})
        cboType->addItem(QText(t));
    // In the order of kFlagLetters: text 118 goes with P, 222 with X, 120 with R and 164 with E.
    const int flagTexts[4] = {118, 222, 120, 164};
    for (int i = 0; i < 4; ++i)
        chkFlags[i]->setText(QText(flagTexts[i]));
    FillUnitCombos(cboUnit, cboFraction, cboPrecision);
    resize(560, 420);
}

// The pointer is looked up afresh on each call and should not be kept, since it goes stale if the
// vector reallocates. With three products, slots 0 to 2 give a record, and -1 or 3 gives null.
TessoraProd* frmProdProp::Prod() const
{
    return Slot >= 0 && size_t(Slot) < kitdata::Products.size() ? &kitdata::Products[size_t(Slot)] : nullptr;
}

// Filling the controls fires the same signals as typing and so enables cmdSave; that is why the
// button is disabled only at the very end. A slot without a record returns early and leaves the
// controls as they were.
void frmProdProp::SetProd(int slot)
{
    Slot = slot;
    TessoraProd* p = Prod();
    if (!p)
        return;
    txtCode->setText(plat::ToQ(p->Cod1));
    txtCodeVC->setText(plat::ToQ(p->CodVC2));
    txtProdDesc->setText(plat::ToQ(p->Name3));
    // The group must be filled before the description, because FillCatalogueList reads the chosen
    // group from cboGroup.
    FillGroupCombo(cboGroup, p->Group20);
    cboDesc->clear();
    if (EditionFlags & EF_SORVIK) {
        FillCatalogueList();
    } else {
        // Offers each description in use once, ignoring case: with "Base" and then "BASE" in the
        // table, only "Base" is listed.
        std::vector<std::string> seen;
        for (const TessoraProd& other : kitdata::Products) {
            bool known = false;
            for (const std::string& s : seen)
                known |= strcasecmp(s.c_str(), other.Desc27.c_str()) == 0;
            if (!known) {
                seen.push_back(other.Desc27);
                cboDesc->addItem(plat::ToQ(other.Desc27));
            }
        }
        // Adding the first item makes it current, so the selection is cleared first and the
        // record's own text is set last; the other way round the text would be lost.
        cboDesc->setCurrentIndex(-1);
        cboDesc->setEditText(plat::ToQ(p->Desc27));
    }
    cboTrademark->clear();
    if (HasTrademarks) {
        // The first trademark whose code matches wins. With no match the index stays -1, and
        // SaveProd then refuses until one is picked.
        int item = -1;
        for (size_t i = 0; i < Trademarks.size(); ++i) {
            cboTrademark->addItem(plat::ToQ(Trademarks[i].Descr), int(i));
            if (item < 0 && strcasecmp(Trademarks[i].Code.c_str(), p->Trademark28.c_str()) == 0)
                item = int(i);
        }
        cboTrademark->setCurrentIndex(item);
    }
    cboUnit->clear();
    cboFraction->clear();
    for (const char* u : {"31.24", "28.41", "29.57", "28.35", "31.10"})
        cboUnit->addItem(u);
    for (const char* f : {"48", "96", "192", "384"})
        cboFraction->addItem(f);
    // Fraction23 has two uses: with the W flag it holds the precision, otherwise the fraction. The
    // flag therefore decides which combo box receives it, and the unit and fraction boxes are left
    // without a selection for a weighed product.
    if (HasLetter(p->Flags4, 'W')) {
        chkWeight->setChecked(true);
        SelectComboItem(cboPrecision, DoubleToText(p->Fraction23));
        cboUnit->setCurrentIndex(-1);
        cboFraction->setCurrentIndex(-1);
    } else {
        chkWeight->setChecked(false);
        cboUnit->setCurrentIndex(-1);
        cboFraction->setCurrentIndex(-1);
        SelectComboItem(cboUnit, p->Unit22);
        SelectComboItem(cboFraction, p->Fraction23);
    }
    for (int i = 0; i < 5; ++i) {
        txtConf[i]->setText(plat::ToQ(*p->Conf(i)));
        txtFormul[i]->setText(plat::ToQ(*p->Formul(i)));
    }
    txtUMDesc->setText(plat::ToQ(p->UMdesc21));
    txtFile->setText(plat::ToQ(p->File24));
    txtColPerc->setText(plat::ToQ(p->ColPerc26));
    txtColOrder->setText(plat::ToQ(p->ColOrder25));
    for (int i = 0; i < 4; ++i)
        chkFlags[i]->setChecked(HasLetter(p->Flags4, kFlagLetters[i]));
    // A record has one type here. If the flags hold more than one of these letters, A comes before
    // S and S before T, so "TS" shows row 2.
    cboType->setCurrentIndex(HasLetter(p->Flags4, 'A')   ? 1
                             : HasLetter(p->Flags4, 'S') ? 2
                             : HasLetter(p->Flags4, 'T') ? 3
                                                         : 0);
    // Called directly because toggled fires only when the tick changes; two weighed products in a
    // row would not trigger it.
    UpdateWeightControls();
    cmdSave->setEnabled(false);
    ProdSaved = false;
}

// Lists the catalogue lines of the chosen group. The fields are the group's Id, a number, and two
// texts of which LanguageId picks one. If the file cannot be read the list stays empty, and
// SaveProd then refuses the description in this edition.
void frmProdProp::FillCatalogueList()
{
    cboDesc->clear();
    std::string bytes;
    if (!plat::ReadWholeFile(plat::FindPath(DatabaseDir + "CAT.DAT"), bytes))
        return;
    // With no group chosen the slot is 0, and the range test below then skips every line before
    // Groups is indexed.
    const int slot = cboGroup->currentIndex() >= 0 ? cboGroup->currentData().toInt() : 0;
    const TessoraProd* p = Prod();
    for (const std::string& line : plat::SplitLines(bytes)) {
        // Four fields at most: the fourth keeps any further tabs.
        std::vector<std::string> f;
        size_t start = 0;
        while (f.size() < 3) {
            const size_t tab = line.find('\t', start);
            if (tab == std::string::npos)
                break;
            f.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        f.push_back(line.substr(std::min(start, line.size())));
        // Pads short lines so that f[1] to f[3] can be read: "G", tab, "12" becomes "G", "12" and
        // two empty fields.
        f.resize(4);
        const double number = TextToDouble(f[1]);
        // Written as a negation so that a NaN is dropped along with zero and negative numbers.
        if (!(number > 0) || slot < 1 || slot > kMaxGroups || f[0] != Groups[slot - 1].Id)
            continue;
        // The rounded number becomes the item data, and SaveProd stores it as the description:
        // choosing the line numbered 12 saves "12". Matching below compares numbers, not text, to
        // find the record's line again.
        const long data = std::lround(number);
        cboDesc->addItem(plat::ToQ(LanguageId == 1040 ? f[2] : f[3]), int(data));
        if (p && TextToDouble(p->Desc27) == double(data))
            cboDesc->setCurrentIndex(cboDesc->count() - 1);
    }
}

void frmProdProp::UpdateWeightControls()
{
    const bool weight = chkWeight->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lblUnit, cboUnit, lblFraction, cboFraction})
        w->setEnabled(!weight);
    lblPrecision->setEnabled(weight);
    cboPrecision->setEnabled(weight);
}

// Returns false so that a failed check can report and leave in one statement. It climbs from the
// field to its tab page and brings that page forward first, since focus on a hidden page would not
// show the user which field is meant.
bool frmProdProp::Refuse(int text, QWidget* focus)
{
    KitMessage(text, MB_OK | MB_ICONEXCLAMATION, {}, this);
    if (focus) {
        for (QWidget* w = focus->parentWidget(); w; w = w->parentWidget())
            if (w->objectName() == "picTab0" || w->objectName() == "picTab1")
                tabProd->setCurrentWidget(w);
        focus->setFocus();
    }
    return false;
}

// Every check comes before the first assignment, so a refusal leaves the record untouched. The
// order of the checks decides which problem is reported when there are several. New checks belong
// above the assignments.
bool frmProdProp::SaveProd()
{
    TessoraProd* p = Prod();
    if (!p)
        return false;
    // A blank code or description would make a line the readers drop.
    if (Trimmed(txtCode->text()).empty())
        return Refuse(124, txtCode);
    if (Trimmed(txtProdDesc->text()).empty())
        return Refuse(124, txtProdDesc);
    if (cboGroup->currentIndex() < 0)
        return Refuse(124, cboGroup);
    // The box is editable, so typed text can differ from the entry still marked as current.
    // Without the comparison, that older entry's number would be saved in place of what the user
    // sees.
    if ((EditionFlags & EF_SORVIK) &&
        (cboDesc->currentIndex() < 0 || cboDesc->currentText() != cboDesc->itemText(cboDesc->currentIndex())))
        return Refuse(124, cboDesc);
    if (HasTrademarks && cboTrademark->currentIndex() < 0)
        return Refuse(124, cboTrademark);
    if (cboType->currentIndex() < 0)
        return Refuse(124, cboType);
    // UpdateWeightControls disables the boxes that do not apply, so the enabled state picks the
    // checks: unit and fraction for an unweighed product, precision for a weighed one.
    if (cboUnit->isEnabled() && !regional::IsNumber(plat::FromQ(cboUnit->currentText())))
        return Refuse(68, cboUnit);
    if (cboFraction->isEnabled() && !regional::IsNumber(plat::FromQ(cboFraction->currentText())))
        return Refuse(68, cboFraction);
    if (cboPrecision->isEnabled() && !regional::IsNumber(plat::FromQ(cboPrecision->currentText())))
        return Refuse(68, cboPrecision);
    // The main program drops a line whose packing is not a number.
    for (QLineEdit* conf : txtConf)
        if (!Trimmed(conf->text()).empty() && !regional::IsNumber(plat::FromQ(conf->text())))
            return Refuse(68, conf);
    if (!Trimmed(txtColPerc->text()).empty() && !regional::IsWholeNumber(plat::FromQ(txtColPerc->text())))
        return Refuse(68, txtColPerc);
    if (Trimmed(txtUMDesc->text()).empty())
        return Refuse(124, txtUMDesc);
    // A tab or a line break would shift the file's columns.
    std::vector<QLineEdit*> edits = {txtCode, txtCodeVC, txtProdDesc, txtUMDesc, txtFile, txtColPerc, txtColOrder};
    for (int i = 0; i < 5; ++i) {
        edits.push_back(txtConf[i]);
        edits.push_back(txtFormul[i]);
    }
    // This looks at the untrimmed text, so a tab at either end is refused too, although trimming
    // would have removed it.
    for (QLineEdit* e : edits)
        if (HasLineBreakOrTab(plat::FromQ(e->text())))
            return Refuse(604, e);
    for (QComboBox* c : {cboDesc, cboUnit, cboFraction})
        if (HasLineBreakOrTab(plat::FromQ(c->currentText())))
            return Refuse(604, c);

    p->Cod1 = Trimmed(txtCode->text());
    p->CodVC2 = Trimmed(txtCodeVC->text());
    p->Name3 = Trimmed(txtProdDesc->text());
    // Stores the group's Id rather than its number in the list; a number outside 1 to kMaxGroups
    // gives an empty Id.
    const int group = cboGroup->currentData().toInt();
    p->Group20 = group >= 1 && group <= kMaxGroups ? Groups[group - 1].Id : std::string();
    if (EditionFlags & EF_SORVIK)
        p->Desc27 = std::to_string(cboDesc->currentData().toInt());
    else
        p->Desc27 = Trimmed(cboDesc->currentText());
    // Without trademarks in use, the code already in the record is kept.
    if (HasTrademarks) {
        const int t = cboTrademark->currentData().toInt();
        if (t >= 0 && size_t(t) < Trademarks.size())
            p->Trademark28 = Trademarks[size_t(t)].Code;
    }
    // Mirrors the way SetProd reads the record: a weighed product gets unit "1" and its precision
    // in Fraction23, while an unweighed one keeps the two texts as entered, such as "29.57" and
    // "48".
    if (chkWeight->isChecked()) {
        p->Unit22 = "1";
        p->Fraction23 = DoubleToText(plat::FromQ(cboPrecision->currentText()));
    } else {
        p->Unit22 = Trimmed(cboUnit->currentText());
        p->Fraction23 = Trimmed(cboFraction->currentText());
    }
    for (int i = 0; i < 5; ++i) {
        *p->Conf(i) = Trimmed(txtConf[i]->text());
        *p->Formul(i) = Trimmed(txtFormul[i]->text());
    }
    p->UMdesc21 = Trimmed(txtUMDesc->text());
    p->File24 = Trimmed(txtFile->text());
    p->ColPerc26 = Trimmed(txtColPerc->text());
    p->ColOrder25 = Trimmed(txtColOrder->text());
    // The flags are built afresh as W, then the ticked letters, then the type. A weighed product
    // with boxes 0 and 2 ticked and type row 2 gives "WPRS".
    std::string flags = chkWeight->isChecked() ? "W" : "";
    for (int i = 0; i < 4; ++i)
        if (chkFlags[i]->isChecked())
            flags += kFlagLetters[i];
    // The clamp keeps an index of -1 from reading outside the table.
    if (const char type = kTypeLetters[std::clamp(cboType->currentIndex(), 0, 3)])
        flags += type;
    p->Flags4 = flags;
    cmdSave->setEnabled(false);
    // Stays true through later edits until SetProd loads a record again, so it tells whether this
    // record was saved at least once, not whether it is up to date.
    ProdSaved = true;
    return true;
}

void frmProdProp::closeEvent(QCloseEvent* e)
{
    CloseRecordEditor(
        this, e, cmdSave, [this] { return SaveProd(); },
        [this] {
            // SaveProd refuses a blank code, so an empty Cod1 marks a record it has not filled
            // yet. A slot that no longer has a record counts as empty too.
            const TessoraProd* p = Prod();
            return !p || p->Cod1.empty();
        },
        ProdSaved, onClosed);
}
