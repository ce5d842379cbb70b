/*
 * Edits one colorant record in place: SetColbase copies an entry of kitdata::Colorants into the
 * widgets, and SaveColbase checks the widgets and writes them back to the same entry. The record
 * is looked up by Slot whenever it is needed, so no pointer is kept between calls. Edits enable
 * cmdSave, and closeEvent hands that button and SaveColbase to CloseRecordEditor. The swatch
 * follows the three Lab boxes, whether they are typed in or filled by the colour chooser. Saving
 * changes the list in memory; no file is written here.
 */
#include "tessadmin/frmColbaseProp.h"

#include "tessadmin/KitChroma.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/ProductData.h"
#include "tessadmin/Regional.h"
#include "tessadmin/RecordEditor.h"
#include "tessadmin/SelectOnFocus.h"
#include "tessadmin/modMain.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

KIT_REGISTER_FORM(frmColbaseProp);

using namespace modMain;

namespace {

// Twips of the design to pixels (96 dots per inch).
QRect Twips(int left, int top, int width, int height)
{
    // An inch has 1440 twips, so one pixel is 1440 / 96 = 15 of them. The description box (75,
    // 900, 3975, 300) lands at (5, 60) and measures 265 by 20 pixels.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

// The parent owns the new widget and deletes it. The rectangle is relative to that parent, and no
// layout manager moves the widget later.
template <class W> W* Place(QWidget* parent, const char* name, QRect at)
{
    auto* w = new W(parent);
    w->setObjectName(name);
    w->setGeometry(at);
    return w;
}

std::string Trimmed(const QString& s)
{
    return plat::FromQ(s.trimmed());
}

} // namespace

frmColbaseProp::frmColbaseProp() : KitForm("frmColbaseProp")
{
    lblCode = Place<QLabel>(this, "lblCode", Twips(75, 75, 1950, 225));
    txtCode = Place<QLineEdit>(this, "txtCode", Twips(75, 300, 1950, 300));
    lblListCode = Place<QLabel>(this, "lblListCode", Twips(2100, 75, 1950, 225));
    txtListCode = Place<QLineEdit>(this, "txtListCode", Twips(2100, 300, 1950, 300));
    lblDesc = Place<QLabel>(this, "lblDesc", Twips(75, 675, 3975, 225));
    txtDesc = Place<QLineEdit>(this, "txtDesc", Twips(75, 900, 3975, 300));
    lblGroup = Place<QLabel>(this, "lblGroup", Twips(75, 1275, 1950, 225));
    cboGroup = Place<QComboBox>(this, "cboGroup", Twips(75, 1500, 1950, 315));
    lblWSpec = Place<QLabel>(this, "lblWSpec", Twips(2100, 1275, 1950, 225));
    txtWSpec = Place<QLineEdit>(this, "txtWSpec", Twips(2100, 1500, 1950, 300));
    chkWhite = Place<QCheckBox>(this, "chkWhite", Twips(75, 1950, 3975, 225));
    fraColor = Place<QGroupBox>(this, "fraColor", Twips(4125, 75, 1800, 3900));
    const char* const labNames[3] = {"lblL", "lbla", "lblb"};
    const char* const boxNames[3] = {"txtLab0", "txtLab1", "txtLab2"};
    // Pointers to the members, so that the loop can create the labels and fill lblL, lbla and
    // lblb. The rows are 450 twips apart inside fraColor, which puts the labels at y = 27, 57 and
    // 87 pixels.
    QLabel** labLabels[3] = {&lblL, &lbla, &lblb};
    for (int i = 0; i < 3; ++i) {
        *labLabels[i] = Place<QLabel>(fraColor, labNames[i], Twips(150, 405 + 450 * i, 225, 225));
        txtLab[i] = Place<QLineEdit>(fraColor, boxNames[i], Twips(375, 375 + 450 * i, 1275, 285));
    }
    lblL->setText("L*");
    lbla->setText("a*");
    lblb->setText("b*");
    lblColor = Place<QLabel>(fraColor, "lblColor", Twips(150, 1725, 1500, 1425));
    // Without this the label would not paint the palette colour that UpdateSwatch sets.
    lblColor->setAutoFillBackground(true);
    lblColor->setFrameShape(QFrame::Box);
    cmdColor = Place<QPushButton>(fraColor, "cmdColor", Twips(150, 3300, 1500, 375));
    cmdSave = Place<QPushButton>(this, "cmdSave", Twips(2700, 4050, 1500, 375));
    cmdGoBack = Place<QPushButton>(this, "cmdGoBack", Twips(4425, 4050, 1500, 375));
    setMinimumSize(400, 300);
    // Each call places its second widget after its first, so the pairs have to run from the front
    // of the chain to its end.
    setTabOrder(txtCode, txtListCode);
    setTabOrder(txtListCode, txtDesc);
    setTabOrder(txtDesc, cboGroup);
    setTabOrder(cboGroup, txtWSpec);
    setTabOrder(txtWSpec, chkWhite);
    setTabOrder(chkWhite, txtLab[0]);
    setTabOrder(txtLab[0], txtLab[1]);
    setTabOrder(txtLab[1], txtLab[2]);
    setTabOrder(txtLab[2], cmdColor);
    setTabOrder(cmdColor, cmdSave);
    setTabOrder(cmdSave, cmdGoBack);

    // textChanged also fires for setText, so loading a record enables Save as well; SetColbase
    // switches it off again at its end.
    for (QLineEdit* e : {txtCode, txtListCode, txtDesc, txtWSpec})
        connect(e, &QLineEdit::textChanged, this, [this] { cmdSave->setEnabled(true); });
    for (QLineEdit* e : txtLab)
        connect(e, &QLineEdit::textChanged, this, [this] {
            cmdSave->setEnabled(true);
            UpdateSwatch();
        });
    connect(cboGroup, &QComboBox::currentIndexChanged, this, [this] { cmdSave->setEnabled(true); });
    connect(chkWhite, &QCheckBox::toggled, this, [this] { cmdSave->setEnabled(true); });
    connect(cmdColor, &QPushButton::clicked, this, &frmColbaseProp::ChooseColour);
    SelectOnFocus::Install(this);
    connect(cmdSave, &QPushButton::clicked, this, [this] { SaveColbase(); });
    connect(cmdGoBack, &QPushButton::clicked, this, [this] {
        // close() runs closeEvent before it returns, so the flag has to be cleared first.
        bAskExit = false;
        close();
    });
}

void frmColbaseProp::FormLoad()
{
    bAskExit = true;
    setWindowTitle("TESSADMIN - " + QText(4) + " - " + QText(103));
    cmdGoBack->setText(QText(14));
    cmdSave->setText(QText(38));
    lblCode->setText(QText(109));
    lblListCode->setText(QText(125));
    lblDesc->setText(QText(59));
    lblGroup->setText(QText(111));
    lblWSpec->setText(QText(126));
    chkWhite->setText(QText(127));
    chkWhite->setProperty("tag", "W");
    fraColor->setTitle(QText(128));
    cmdColor->setText(QText(129));
}

TessoraColbase* frmColbaseProp::Colbase() const
{
    // The initial Slot of -1 and an index past the end both give null. A valid pointer leads into
    // the live list, so writing through it changes the record itself.
    return Slot >= 0 && size_t(Slot) < kitdata::Colorants.size() ? &kitdata::Colorants[size_t(Slot)] : nullptr;
}

void frmColbaseProp::SetColbase(int slot)
{
    // The slot is kept even if it matches no record; the boxes then stay as they were, and
    // SaveColbase returns false.
    Slot = slot;
    TessoraColbase* c = Colbase();
    if (!c)
        return;
    txtCode->setText(plat::ToQ(c->Cod1));
    txtDesc->setText(plat::ToQ(c->Name2));
    const std::string* lab[3] = {&c->L3, &c->a4, &c->b5};
    // The record holds hundredths as text: 5234 is shown as 52.34. A text that is no number is
    // shown as zero, and the next save stores that zero.
    for (int i = 0; i < 3; ++i)
        txtLab[i]->setText(plat::ToQ(regional::IsNumber(*lab[i]) ? regional::Fixed2(TextToDouble(*lab[i]) / 100)
                                                                 : regional::Fixed2(0)));
    bool white = false;
    // The letter may stand anywhere in the flags and in either case.
    for (char ch : c->Flags6)
        white |= ch == 'W' || ch == 'w';
    chkWhite->setChecked(white);
    txtWSpec->setText(plat::ToQ(c->WSpec7));
    FillGroupCombo(cboGroup, c->Group8);
    txtListCode->setText(plat::ToQ(c->CodList9));
    UpdateSwatch();
    // Has to follow the last widget change above, because those changes enable the button through
    // their signals.
    cmdSave->setEnabled(false);
    ColbaseSaved = false;
}

void frmColbaseProp::UpdateSwatch()
{
    const double lab[3] = {TextToDouble(plat::FromQ(txtLab[0]->text())), TextToDouble(plat::FromQ(txtLab[1]->text())),
                           TextToDouble(plat::FromQ(txtLab[2]->text()))};
    // Swatch packs red in the low byte, then green, then blue, so pure red is 0x0000FF.
    // ChooseColour starts its dialog from this value.
    Swatch = KitLabToRGB(lab);
    QPalette pal = lblColor->palette();
    pal.setColor(QPalette::Window, QColor(int(Swatch & 0xFF), int((Swatch >> 8) & 0xFF), int((Swatch >> 16) & 0xFF)));
    lblColor->setPalette(pal);
}

void frmColbaseProp::ChooseColour()
{
    const uint32_t start = Swatch;
    const int answer = plat::DoModal(
        "ChooseColor",
        [&] {
            const QColor picked = QColorDialog::getColor(
                QColor(int(start & 0xFF), int((start >> 8) & 0xFF), int((start >> 16) & 0xFF)), this, cmdColor->text());
            // The dialog answer shares one int with the button codes. The extra bit 24 tells a
            // colour from IDCANCEL, and even black is not zero: red 255, green 128, blue 0 gives
            // 0x010080FF.
            if (!picked.isValid())
                return IDCANCEL;
            return kChosenColor | picked.red() | picked.green() << 8 | picked.blue() << 16;
        },
        this);
    if (!(answer & kChosenColor))
        return;
    const uint32_t rgb = uint32_t(answer) & 0xFFFFFF;
    double lab[3];
    KitRGBToLab(rgb, &CmsGamma[0], lab);
    // The boxes keep two decimals, so the swatch is worked out again from rounded figures and can
    // differ slightly from the picked colour.
    for (int i = 0; i < 3; ++i)
        txtLab[i]->setText(plat::ToQ(regional::Fixed2(lab[i])));
    UpdateSwatch();
}

bool frmColbaseProp::Refuse(int text, QWidget* focus)
{
    // The message comes first, since the box would take the focus away again. The constant false
    // lets SaveColbase refuse and return in one statement.
    KitMessage(text, MB_OK | MB_ICONEXCLAMATION, {}, this);
    focus->setFocus();
    return false;
}

bool frmColbaseProp::SaveColbase()
{
    // Every check below comes before the first write, so a refused save leaves the record as it
    // was.
    TessoraColbase* c = Colbase();
    if (!c)
        return false;
    // A blank code or description would make a line the readers drop.
    if (Trimmed(txtCode->text()).empty())
        return Refuse(124, txtCode);
    if (Trimmed(txtDesc->text()).empty())
        return Refuse(124, txtDesc);
    if (cboGroup->currentIndex() < 0)
        return Refuse(124, cboGroup);
    // The value must be a number but is kept as the trimmed text, not reformatted like the Lab
    // figures.
    if (!regional::IsNumber(plat::FromQ(txtWSpec->text())))
        return Refuse(68, txtWSpec);
    for (QLineEdit* box : txtLab)
        if (!regional::IsNumber(plat::FromQ(box->text())))
            return Refuse(68, box);
    // A tab or a line break would shift the file's columns.
    for (QLineEdit* e : {txtCode, txtDesc, txtListCode})
        if (HasLineBreakOrTab(plat::FromQ(e->text())))
            return Refuse(604, e);

    // The tab test above looks at the untrimmed text, so even a trailing tab is refused. From here
    // on nothing can refuse, and the fields change together.
    c->Cod1 = Trimmed(txtCode->text());
    c->Name2 = Trimmed(txtDesc->text());
    std::string* lab[3] = {&c->L3, &c->a4, &c->b5};
    // Reverses the division in SetColbase: 52.34 in the box becomes 5234 with two decimals.
    for (int i = 0; i < 3; ++i)
        *lab[i] = regional::Fixed2(TextToDouble(plat::FromQ(txtLab[i]->text())) * 100);
    // The other flag letters (P) stay; only W is the editor's.
    std::string flags;
    // With the box ticked, "Pw" becomes "WP"; unticked, it becomes "P".
    for (char ch : c->Flags6)
        if (ch != 'W' && ch != 'w')
            flags += ch;
    c->Flags6 = chkWhite->isChecked() ? "W" + flags : flags;
    c->WSpec7 = Trimmed(txtWSpec->text());
    // The combo data counts groups from 1 while Groups starts at 0, hence the minus one. Missing
    // data reads as 0 and, like a number past kMaxGroups, stores an empty group.
    const int group = cboGroup->currentData().toInt();
    c->Group8 = group >= 1 && group <= kMaxGroups ? Groups[group - 1].Id : std::string();
    c->CodList9 = Trimmed(txtListCode->text());
    cmdSave->setEnabled(false);
    ColbaseSaved = true;
    return true;
}

void frmColbaseProp::closeEvent(QCloseEvent* e)
{
    // Both callbacks look the record up when they are called, so they see its state at that
    // moment. A missing record or a blank code counts as an empty one.
    CloseRecordEditor(
        this, e, cmdSave, [this] { return SaveColbase(); },
        [this] {
            const TessoraColbase* c = Colbase();
            return !c || c->Cod1.empty();
        },
        ColbaseSaved, onClosed);
}
