/*
 * Asks the user for a base, a size, a reference colour, a quantity, an overfill decision, a
 * rescaled formula or a correction to store, and hands the answer back to the caller. Each Run
 * function builds its dialog on the stack inside the callback given to plat::DoModal and copies
 * the answer out before the dialog is destroyed. The constructors fill the controls first and
 * connect the signals that recalculate afterwards; where shown values depend on input, they end
 * with a Recompute call that those signals repeat. Overridden accept methods check or commit the
 * input before QDialog::accept closes the dialog. Texts and colour settings come from the shared
 * application object, and without one the texts are empty.
 */
#include "tessora/screens/ColorDialogs.h"

#include "platform/prompt.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/FormatText.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/shell/TessoraShell.h"

#include "chroma/ovChroma.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString T(int n)
{
    return QString::fromStdString(TheApp() ? TheApp()->GetText(n) : std::string());
}

// Returns the pointer with its own widget type, so a control can be created, given its id and
// passed to a layout or member in one expression.
template <class W> W* Named(W* w, int id)
{
    w->setObjectName(QString::number(id));
    return w;
}

// OK (1) and Cancel (2) in a row, with their texts.
QHBoxLayout* OkCancel(QDialog* d, int okText = 94)
{
    auto* row = new QHBoxLayout;
    auto* ok = Named(new QPushButton(T(okText), d), 1);
    auto* cancel = Named(new QPushButton(T(9), d), 2);
    ok->setDefault(true);
    // The connection goes through the virtual accept, so a dialog that overrides it gets its own
    // check or commit step when OK is clicked, not just the base class close.
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

void DialogFont(QDialog* d)
{
    CTessoraShell::SetDialogFontProc(d);
}

std::string Fmt(const char* f, double v)
{
    return FormatDoubleC(f, v);
}

const CTessoraApp* App()
{
    return TheApp();
}

} // namespace

// ===== Bases ===================================================================

CBasesDlg::CBasesDlg(QWidget* parent, const std::string& productCode, const std::string& base)
    : QDialog(parent), m_strBase(base)
{
    setWindowTitle(T(527));
    auto* lay = new QVBoxLayout(this);
    m_list = Named(new QListWidget(this), 1029);
    lay->addWidget(m_list);
    lay->addLayout(OkCancel(this));
    std::string text;
    if (App()) {
        // At most 4 MiB are read. A file that cannot be opened leaves the text empty, and
        // ReadBases is still called with it.
        QFile f(QString::fromStdString(App()->m_strBinDir + "BASES.DAT"));
        if (f.open(QIODevice::ReadOnly))
            text = f.read(4 * 1024 * 1024).toStdString();
    }
    for (const std::string& b : ReadBases(text, productCode)) {
        m_list->addItem(QString::fromLocal8Bit(b.c_str()));
        // The comparison uses the raw bytes, before conversion for display. If the given base is
        // not in the list, no row is selected here.
        if (!base.empty() && b == base)
            m_list->setCurrentRow(m_list->count() - 1);
    }
    // A double click takes the same path as OK, through the overridden accept.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    DialogFont(this);
}

void CBasesDlg::accept()
{
    // Without a current row the base given to the constructor stays. The text goes back through
    // the local 8-bit encoding because that is how the row was filled.
    if (m_list->currentItem())
        m_strBase = m_list->currentItem()->text().toLocal8Bit().toStdString();
    QDialog::accept();
}

// The caller's base is written only inside the callback and only after OK, so a cancel, or an
// answer given without running the callback, leaves it as it was.
int RunBasesDlg(QWidget* owner, const std::string& productCode, std::string& base)
{
    int r = plat::DoModal(
        "CBasesDlg",
        [&] {
            CBasesDlg d(owner, productCode, base);
            int a = d.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
            if (a == IDOK)
                base = d.m_strBase;
            return a;
        },
        owner);
    return r;
}

// ===== Other size ==============================================================

COtherSizeDlg::COtherSizeDlg(QWidget* parent, const std::string& unitText) : QDialog(parent)
{
    setWindowTitle(T(35));
    auto* lay = new QVBoxLayout(this);
    m_list = Named(new QListWidget(this), 1003);
    m_edit = Named(new QLineEdit(this), 1004);
    lay->addWidget(m_list);
    lay->addWidget(m_edit);
    lay->addLayout(OkCancel(this));
    for (DWORD s : OtherSizes(unitText)) {
        // The list shows units while the item keeps the thousandths: 2500 appears as "2.5"
        // followed by the unit text, with 2500 stored under UserRole.
        auto* item = new QListWidgetItem(QString::fromStdString(Fmt("%g", s / 1000.0) + " " + unitText), m_list);
        item->setData(Qt::UserRole, uint(s));
    }
    // Choosing a row only copies its number into the edit field, without the unit. The edit field
    // is what accept reads, so a typed size and a chosen one are handled alike. The item is null
    // when the list has no current row.
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            m_edit->setText(QString::fromStdString(Fmt("%g", item->data(Qt::UserRole).toUInt() / 1000.0)));
    });
    DialogFont(this);
}

void COtherSizeDlg::accept()
{
    // The value is unsigned, so below 1 means 0. Such input beeps and keeps the dialog open, and
    // m_nResult is set only for an accepted size.
    DWORD v = ParseSizeText(m_edit->text().toStdString());
    if (v < 1) {
        plat::Beep();
        return;
    }
    m_nResult = v;
    QDialog::accept();
}

DWORD RunOtherSizeDlg(QWidget* owner, const std::string& unitText)
{
    // The size is copied out after a cancel too, so the final test of the answer decides. Starting
    // from 0 makes an OK without a dialog run return 0, the same as a cancel.
    DWORD size = 0;
    int r = plat::DoModal(
        "COtherSizeDlg",
        [&] {
            COtherSizeDlg d(owner, unitText);
            int a = d.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
            size = d.m_nResult;
            return a;
        },
        owner);
    return r == IDOK ? size : 0;
}

// ===== Reference colour ===========================================================

namespace {

// Paints the dialog's current colour with a black frame. It reads the dialog's members at paint
// time and keeps no copy, so a change of colour needs only an update() call.
class Swatch : public QWidget {
public:
    explicit Swatch(CReferenceColorDlg* d) : QWidget(d), m_dlg(d) { setMinimumSize(60, 40); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        COLORREF c = m_dlg->m_crColor;
        // Colours entered as RGB are gamma-adjusted for painting only; m_crColor itself stays as
        // entered. Colours derived from CIELAB are painted as they are, since ovLabToRGB was
        // already given the gamma.
        if (m_dlg->m_nSource == 1 && App()) {
            const double g[3] = {App()->m_Gamma.r, App()->m_Gamma.g, App()->m_Gamma.b};
            int ch[3] = {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
            // Each channel is raised to 1/gamma and rounded. With gamma 2, a channel of 64 gives
            // 255 * sqrt(64/255) + 0.5 = 128.25, so 128. A gamma of 0 or less leaves the channel
            // unchanged, which also avoids dividing by zero.
            for (int i = 0; i < 3; ++i)
                ch[i] = g[i] > 0 ? int(255 * std::pow(ch[i] / 255.0, 1 / g[i]) + 0.5) : ch[i];
            c = COLORREF(ch[0] | (ch[1] << 8) | (ch[2] << 16));
        }
        p.fillRect(rect(), QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
        p.setPen(Qt::black);
        // A one-pixel outline extends one pixel beyond the rectangle's width and height, so the
        // rectangle is shrunk to keep the right and bottom edges inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    CReferenceColorDlg* m_dlg;
};

} // namespace

CReferenceColorDlg::CReferenceColorDlg(QWidget* parent, const double lab[3]) : QDialog(parent)
{
    setWindowTitle(T(150));
    std::copy(lab, lab + 3, m_dLab);
    auto* lay = new QGridLayout(this);
    const char* labels[6] = {"L*", "a*", "b*", "R", "G", "B"};
    for (int i = 0; i < 6; ++i) {
        // The six fields form two blocks of three rows. For "G", i = 4 gives row 1, with the label
        // in column 2 and the field in column 3.
        lay->addWidget(new QLabel(labels[i], this), i % 3, (i / 3) * 2);
        m_fields[i] = Named(new QLineEdit(this), 1026 + i);
        lay->addWidget(m_fields[i], i % 3, (i / 3) * 2 + 1);
        // textEdited fires for user input but not for setText, so the texts written by Recompute
        // do not count as typing. The index tells Recompute which value changed.
        connect(m_fields[i], &QLineEdit::textEdited, this, [this, i] { Recompute(i); });
    }
    m_swatch = Named(new Swatch(this), 1025);
    lay->addWidget(m_swatch, 3, 0, 1, 4);
    auto* pick = Named(new QPushButton(T(158), this), 3);
    connect(pick, &QPushButton::clicked, this, [this] { Pick(); });
    lay->addWidget(pick, 4, 0, 1, 2);
    lay->addLayout(OkCancel(this), 5, 0, 1, 4);
    m_nSource = 0;
    // With the source at CIELAB and no field being typed in, this derives the RGB value from the
    // given CIELAB values and fills all six fields.
    Recompute(-1);
    m_fields[0]->setFocus();
    DialogFont(this);
}

// Takes over the value of the field being typed in (0 to 2 CIELAB, 3 to 5 RGB, -1 none), converts
// from the side entered last to the other one, then rewrites the fields. With -1 the current
// m_nSource decides the direction, so callers must set it and its values first.
void CReferenceColorDlg::Recompute(int typing)
{
    if (m_bUpdating)
        return;
    if (typing >= 0 && typing < 3) {
        m_dLab[typing] = ParseDecimal(m_fields[typing]->text().toStdString());
        m_nSource = 0;
    } else if (typing >= 3) {
        // The number is cut to an integer and then limited to a byte: "300" becomes 255 and "-5"
        // becomes 0.
        int v = std::clamp(int(ParseDecimal(m_fields[typing]->text().toStdString())), 0, 255);
        int shift = 8 * (typing - 3);
        // Red is in the lowest byte, then green, then blue, and only the typed channel is
        // replaced. Typing 255 for green (shift 8) turns 0x302010 into 0x30FF10.
        m_crColor = (m_crColor & ~(COLORREF(0xFF) << shift)) | (COLORREF(v) << shift);
        m_nSource = 1;
    }
    const CTessoraApp* app = App();
    // Without the application there are no monitor and gamma settings to convert with, so the
    // other side keeps its previous values.
    if (app) {
        if (m_nSource == 0) {
            LabValue v{m_dLab[0], m_dLab[1], m_dLab[2]};
            int oog = 0;
            m_crColor = COLORREF(ovLabToRGB(&v, &app->m_Monitor, &app->m_Gamma, &oog));
        } else {
            LabValue v{};
            ovRGBToLab(&v, m_crColor, &app->m_Monitor, &app->m_Gamma);
            m_dLab[0] = v.L;
            m_dLab[1] = v.a;
            m_dLab[2] = v.b;
        }
    }
    // Blocks a nested call while the fields are being rewritten, which would otherwise read
    // half-updated fields.
    m_bUpdating = true;
    for (int i = 0; i < 6; ++i) {
        // The field being typed in is left alone; rewriting it would replace unfinished input and
        // move the cursor.
        if (i == typing)
            continue;
        // The display is rounded up to two decimals: 12.341 shows as 12.35 and -12.349 as -12.34.
        // m_dLab keeps the full value, and that is what the caller receives.
        if (i < 3)
            m_fields[i]->setText(QString::fromStdString(Fmt("%g", std::ceil(m_dLab[i] * 100) / 100)));
        else
            m_fields[i]->setText(QString::number((m_crColor >> (8 * (i - 3))) & 0xFF));
    }
    m_bUpdating = false;
    m_swatch->update();
}

// Lets the user pick a colour in the standard colour dialog and treats it as RGB input, so the
// CIELAB values are derived from it.
void CReferenceColorDlg::Pick()
{
    QColor start(int(m_crColor & 0xFF), int((m_crColor >> 8) & 0xFF), int((m_crColor >> 16) & 0xFF));
    QColor chosen;
    int r = plat::DoModal(
        "QColorDialog",
        [&] {
            chosen = QColorDialog::getColor(start, this);
            return chosen.isValid() ? IDOK : IDCANCEL;
        },
        this);
    // An invalid colour means the picker was cancelled or the callback did not run. The second
    // test covers an OK answer that came without a picker.
    if (r != IDOK || !chosen.isValid())
        return;
    m_crColor = COLORREF(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
    m_nSource = 1;
    m_fields[3]->setFocus();
    // No field counts as being typed in here, so all six are rewritten, including the red field
    // that has just received the focus.
    Recompute(-1);
}

int RunReferenceColorDlg(QWidget* owner, double lab[3])
{
    // Starting from the caller's values means that an OK without a dialog run writes the same
    // numbers back. After a cancel, lab is not touched.
    double out[3] = {lab[0], lab[1], lab[2]};
    int r = plat::DoModal(
        "CReferenceColorDlg",
        [&] {
            CReferenceColorDlg d(owner, lab);
            int a = d.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
            std::copy(d.m_dLab, d.m_dLab + 3, out);
            return a;
        },
        owner);
    if (r == IDOK)
        std::copy(out, out + 3, lab);
    return r;
}

// ===== Quantity ===================================================================

CQuantityDlg::CQuantityDlg(QWidget* parent, const QuantityInput& in, double editQuantity) : QDialog(parent), m_in(in)
{
    setWindowTitle(T(510));
    auto* lay = new QGridLayout(this);
    // Weights are shown with two decimals, other quantities as whole numbers of the fraction named
    // in the caption.
    const int decimals = in.weight ? 2 : 0;
    QString unitCaption = in.weight ? T(236) : QString::fromStdString(Fmt("1/%g", in.fraction));
    lay->addWidget(Named(new QLabel(T(511), this), 1149), 0, 0);
    m_mode = Named(new QComboBox(this), 1148);
    m_mode->addItems({T(512), T(513)});
    m_mode->setCurrentIndex(in.addition ? 1 : 0);
    lay->addWidget(m_mode, 0, 1, 1, 2);
    lay->addWidget(Named(new QLabel(T(514), this), 1179), 1, 0);
    lay->addWidget(Named(new QLabel(QString::fromStdString(FormatNumber(in.previous, decimals, false)), this), 1180), 1,
                   1);
    lay->addWidget(Named(new QLabel(unitCaption, this), 1181), 1, 2);
    m_edit = Named(new QLineEdit(QString::fromStdString(FormatNumber(editQuantity, decimals, false)), this), 1147);
    lay->addWidget(m_edit, 2, 1);
    m_units = Named(new QComboBox(this), 1150);
    m_units->addItem(T(236), 0);
    // Each entry carries its divisor as data: 0 for weight, 384 for "1/384", 1 for the last entry.
    // Without a positive unit and fraction, weight is the only choice.
    if (in.unit > 0 && in.fraction > 0) {
        for (int d : {384, 192, 96, 48})
            m_units->addItem(QString("1/%1").arg(d), d);
        m_units->addItem(T(528), 1);
    }
    // findData returns -1 for a fraction that is not in the list, and the first entry, weight, is
    // then selected.
    int select = in.weight ? 0 : m_units->findData(int(in.fraction));
    m_units->setCurrentIndex(select < 0 ? 0 : select);
    lay->addWidget(m_units, 2, 2);
    lay->addWidget(Named(new QLabel(T(515), this), 1182), 3, 0);
    m_shown = Named(new QLabel(this), 1183);
    lay->addWidget(m_shown, 3, 1);
    lay->addWidget(Named(new QLabel(unitCaption, this), 1184), 3, 2);
    lay->addLayout(OkCancel(this), 4, 0, 1, 3);
    // These come after the initial values are set and all controls exist, because Recompute uses
    // the mode, unit and result controls together.
    connect(m_edit, &QLineEdit::textChanged, this, [this] { Recompute(); });
    connect(m_units, &QComboBox::currentIndexChanged, this, [this] { Recompute(); });
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this] { Recompute(); });
    Recompute();
    DialogFont(this);
}

void CQuantityDlg::Recompute()
{
    // Works on a copy so that m_in keeps the caller's input; only the addition flag follows the
    // mode box. Input that gives no result leaves m_result empty and clears the shown text.
    QuantityInput in = m_in;
    in.addition = m_mode->currentIndex() == 1;
    m_result = QuantityResult(in, m_edit->text().toStdString(), m_units->currentData().toInt());
    m_shown->setText(m_result ? QString::fromStdString(FormatNumber(*m_result, m_in.weight ? 2 : 0, false))
                              : QString());
}

void CQuantityDlg::accept()
{
    Recompute();
    // OK is refused with a beep while there is no result, so a dialog closed through OK has a
    // value in m_result.
    if (!m_result) {
        plat::Beep();
        return;
    }
    QDialog::accept();
}

std::optional<double> RunQuantityDlg(QWidget* owner, const QuantityInput& in, double editQuantity)
{
    // This is the answer if the seam says OK without running the dialog. With a previous quantity
    // of 10 and an edit quantity of 5, it is 15 in addition mode and 5 otherwise.
    std::optional<double> result = in.addition ? in.previous + editQuantity : editQuantity;
    int r = plat::DoModal(
        "CQuantityDlg",
        [&] {
            CQuantityDlg d(owner, in, editQuantity);
            int a = d.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
            result = d.m_result;
            return a;
        },
        owner);
    return r == IDOK ? result : std::nullopt;
}

// ===== Overfill ====================================================================

COverfillDlg::COverfillDlg(QWidget* parent, const CMatchRequest& match) : QDialog(parent)
{
    setWindowTitle("Tessora");
    auto* lay = new QVBoxLayout(this);
    std::string templ = TheApp() ? TheApp()->GetText(383) : std::string();
    // The third value is the excess over the maximum: an actual size of 5000 with a maximum of
    // 4000 gives 1000.
    m_text =
        Named(new QLabel(QString::fromLocal8Bit(
                             FormatText(templ, {match.ActSize, match.SizeUnit, match.ActSize - match.MaxSize}).c_str()),
                         this),
              1060);
    m_text->setWordWrap(true);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(ColorPicture(176));
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(m_text, 1);
    lay->addLayout(top);
    auto* row = new QHBoxLayout;
    auto* dispense = Named(new QPushButton(T(36), this), 1125);
    auto* rescaled = Named(new QPushButton(T(384), this), 1126);
    auto* cancel = Named(new QPushButton(T(9), this), 2);
    connect(dispense, &QPushButton::clicked, this, [this] { done(1); });
    connect(rescaled, &QPushButton::clicked, this, [this] { done(-1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    row->addWidget(dispense);
    row->addWidget(rescaled);
    row->addWidget(cancel);
    lay->addLayout(row);
    DialogFont(this);
}

int RunOverfillDlg(QWidget* owner, const CMatchRequest& match)
{
    int r = plat::DoModal(
        "COverfillDlg",
        [&] {
            COverfillDlg d(owner, match);
            int a = d.exec();
            // Escape ends the dialog with 0 and the Cancel button with 2. Both become IDCANCEL
            // here and come back to the caller as 2.
            return a == 1 ? IDOK : a == -1 ? IDYES : IDCANCEL;
        },
        owner);
    return r == IDOK ? 1 : r == IDYES ? -1 : 2;
}

// ===== Rescale ======================================================================

CRescaleDlg::CRescaleDlg(QWidget* parent, const CFormulaRec& formula, bool hideColorCode)
    : QDialog(parent), m_formula(formula)
{
    setWindowTitle("Riproporzionamento percentuale");
    auto* lay = new QVBoxLayout(this);
    auto* head = new QGroupBox("Formula", this);
    auto* hl = new QGridLayout(head);
    hl->addWidget(Named(new QLabel(T(147), head), 1147), 0, 0);
    hl->addWidget(Named(new QLabel(QString::fromLocal8Bit(formula.m_strProduct.c_str()), head), 1148), 0, 1);
    hl->addWidget(Named(new QLabel(T(526), head), 1149), 1, 0);
    // When codes are hidden, the colour's name takes the place of its code in the same label.
    hl->addWidget(
        Named(new QLabel(QString::fromLocal8Bit(hideColorCode ? formula.m_Color.Name : formula.m_Color.Code), head),
              1150),
        1, 1);
    hl->addWidget(Named(new QLabel(T(527), head), 1151), 2, 0);
    hl->addWidget(Named(new QLabel(QString::fromLocal8Bit(formula.m_Color.Base), head), 1152), 2, 1);
    lay->addWidget(head);
    auto* cols = new QGroupBox("Coloranti", this);
    auto* cl = new QVBoxLayout(cols);
    m_list = Named(new QTreeWidget(cols), 1154);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({T(71), T(270), "", "%"});
    cl->addWidget(m_list);
    lay->addWidget(cols);
    auto* scale = new QGroupBox("Riproporzionamento", this);
    auto* sl = new QGridLayout(scale);
    m_volume = Named(new QRadioButton("A volume", scale), 1159);
    m_weight = Named(new QRadioButton("A peso", scale), 1160);
    m_white = Named(new QCheckBox("Compensa con il bianco", scale), 1161);
    m_slider = Named(new QSlider(Qt::Horizontal, scale), 1156);
    m_slider->setRange(60, 140);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(10);
    m_slider->setTickInterval(10);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setValue(100);
    m_percent = Named(new QLabel(scale), 1157);
    sl->addWidget(Named(new QLabel(T(469), scale), 1158), 0, 0);
    sl->addWidget(m_slider, 0, 1);
    sl->addWidget(m_percent, 0, 2);
    sl->addWidget(m_volume, 1, 0);
    sl->addWidget(m_weight, 1, 1);
    sl->addWidget(m_white, 1, 2);
    lay->addWidget(scale);
    lay->addLayout(OkCancel(this));

    // Items are added in the order of m_rows, and Recompute pairs them by index. The list must
    // therefore not be sorted or get extra top-level items.
    m_rows = RescaleRows(formula);
    for (const RescaleRow& r : m_rows)
        new QTreeWidgetItem(m_list, {QString::fromLocal8Bit((r.code + " " + r.name).c_str())});
    (formula.m_bWeight ? m_weight : m_volume)->setChecked(true);
    // White compensation starts switched on if the formula has a white row; otherwise the box is
    // off and cannot be changed.
    bool anyWhite = std::any_of(m_rows.begin(), m_rows.end(), [](const RescaleRow& r) { return r.white; });
    m_white->setEnabled(anyWhite);
    m_white->setChecked(anyWhite);
    connect(m_slider, &QSlider::valueChanged, this, [this] { Recompute(); });
    connect(m_white, &QCheckBox::toggled, this, [this] { Recompute(); });
    // One connection is enough for both radio buttons: they share a parent and exclude each other,
    // so choosing either one toggles the volume button.
    connect(m_volume, &QRadioButton::toggled, this, [this] { Recompute(); });
    Recompute();
    DialogFont(this);
}

// Calculates the new values for the current slider position, basis and white setting, then
// refreshes the header unit and the columns. It is also run by accept, so what is applied matches
// the controls.
void CRescaleDlg::Recompute()
{
    const bool byWeight = m_weight->isChecked();
    m_list->headerItem()->setText(2, byWeight ? T(236) : T(111));
    const int p = m_slider->value();
    m_percent->setText(QString::fromStdString(std::to_string(p) + " %"));
    RescaleCompute(m_rows, p, byWeight, m_white->isChecked());
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const RescaleRow& r = m_rows[size_t(i)];
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        const double start = byWeight ? r.grams : r.quantity;
        const char* f = byWeight ? "%.02f" : "%.0f";
        item->setText(1, QString::fromStdString(Fmt(f, start)));
        item->setText(2, QString::fromStdString(Fmt(f, r.newValue)));
        // The percentage is taken against the start quantity of the chosen basis: from 20 to 25
        // shows 125.0. A start of 0 leaves the column blank, as there is nothing to divide by.
        item->setText(3, start != 0 ? QString::fromStdString(Fmt("%.01f", r.newValue * 100 / start)) : QString());
    }
}

void CRescaleDlg::accept()
{
    Recompute();
    // Changes the dialog's own copy of the formula. The caller's formula is replaced only when
    // RunRescaleDlg sees IDOK.
    RescaleApply(m_formula, m_rows, m_weight->isChecked());
    QDialog::accept();
}

int RunRescaleDlg(QWidget* owner, CFormulaRec& formula, bool hideColorCode)
{
    // The copy is seeded with the unchanged formula, so an OK without a dialog run assigns the
    // same content back.
    CFormulaRec out = formula;
    int r = plat::DoModal(
        "CRescaleDlg",
        [&] {
            CRescaleDlg d(owner, formula, hideColorCode);
            int a = d.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
            out = d.m_formula;
            return a;
        },
        owner);
    if (r == IDOK)
        formula = out;
    return r;
}

// ===== Save correction ================================================================

std::vector<std::pair<std::string, std::string>> CorrectionRows(const CFormulaRec* formula, const COLORREC* rec)
{
    std::vector<std::pair<std::string, std::string>> rows;
    // A missing record gives no rows, so its side of the save dialog is an empty list.
    if (!rec)
        return rows;
    for (int i = 0; i < 5; ++i) {
        // Slots with an empty colorant code, or one the application does not find, are skipped.
        // Rows can therefore be fewer than the five slots, and their index is not the slot number.
        const CColorantRec* col = App() && rec->Dye[i][0] ? App()->FindColorant(rec->Dye[i]) : nullptr;
        if (!col)
            continue;
        // Bit 2 of the record's flags is passed on to the formula's quantity formatting. Without a
        // formula, the stored number is listed with no unit conversion.
        std::string q = formula ? formula->FormatQuantity(rec->Quantity[i], (rec->Flags & 2) ? TRUE : FALSE,
                                                          static_cast<const MachineUnits*>(nullptr))
                                : std::to_string(rec->Quantity[i]);
        rows.emplace_back(col->m_strCode + " " + col->m_strName, q);
    }
    return rows;
}

CSaveCorrectionDlg::CSaveCorrectionDlg(QWidget* parent, const CFormulaRec* formula, const COLORREC* corrected,
                                       const COLORREC* reformulated)
    : QDialog(parent)
{
    setWindowTitle(T(443));
    auto* lay = new QGridLayout(this);
    auto* intro = Named(new QLabel(T(274), this), 1129);
    intro->setWordWrap(true);
    lay->addWidget(intro, 0, 0, 1, 2);
    QString header;
    if (formula)
        header = formula->m_bWeight ? T(236) : QString::fromStdString(Fmt("1/%g", formula->m_dFraction));
    const COLORREC* recs[2] = {corrected, reformulated};
    for (int side = 0; side < 2; ++side) {
        // Text and control numbers follow from the side: the corrected colour (0) has title 1131,
        // list 1130 and button 1134, the reformulated one (1) has 1133, 1132 and 1135.
        auto* title = Named(new QLabel(T(444 + side), this), 1131 + 2 * side);
        title->setAlignment(Qt::AlignCenter);
        lay->addWidget(title, 1, side);
        auto* list = Named(new QTreeWidget(this), 1130 + 2 * side);
        list->setRootIsDecorated(false);
        list->setHeaderLabels({T(71), header});
        list->header()->setSectionsClickable(false);
        list->headerItem()->setTextAlignment(1, Qt::AlignRight);
        for (const auto& [name, q] : CorrectionRows(formula, recs[side])) {
            auto* item = new QTreeWidgetItem(list, {QString::fromLocal8Bit(name.c_str()), QString::fromStdString(q)});
            item->setTextAlignment(1, Qt::AlignRight);
        }
        m_lists[side] = list;
        lay->addWidget(list, 2, side);
        auto* save = Named(new QPushButton(T(446 + side), this), 1134 + side);
        // A side without a record cannot be chosen. Otherwise side + 1 is the dialog's result,
        // which leaves 0 for Cancel and Escape.
        save->setEnabled(recs[side] != nullptr);
        connect(save, &QPushButton::clicked, this, [this, side] { done(side + 1); });
        lay->addWidget(save, 3, side);
    }
    auto* cancel = Named(new QPushButton(T(9), this), 2);
    connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
    lay->addWidget(cancel, 4, 0, 1, 2, Qt::AlignCenter);
    DialogFont(this);
}

int RunSaveCorrectionDlg(QWidget* owner, const CFormulaRec* formula, const COLORREC* corrected,
                         const COLORREC* reformulated)
{
    int r = plat::DoModal(
        "CSaveCorrectionDlg",
        [&] {
            CSaveCorrectionDlg d(owner, formula, corrected, reformulated);
            int a = d.exec();
            // The result is turned into a seam answer here and back into 1, 2 or 0 after the run.
            return a == 1 ? IDOK : a == 2 ? IDYES : IDCANCEL;
        },
        owner);
    // Esc, the close box and a cancelled run store nothing.
    return r == IDOK ? 1 : r == IDYES ? 2 : 0;
}

QPixmap ColorPicture(int number)
{
    // A number other than 165 and 176 gives a fully transparent 16 by 16 picture.
    QPixmap pm(number == 176 ? 32 : 16, number == 176 ? 32 : 16);
    // A new pixmap has undefined content, so it is cleared before anything is drawn on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (number == 165) {
        // A price tag.
        QPolygonF tag({QPointF(1, 8), QPointF(6, 2), QPointF(15, 2), QPointF(15, 14), QPointF(6, 14)});
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(0xF0, 0xC0, 0x40));
        p.drawPolygon(tag);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(5, 8), 1.5, 1.5);
    } else if (number == 176) {
        // A warning sign.
        QPolygonF sign({QPointF(16, 2), QPointF(30, 29), QPointF(2, 29)});
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(QColor(0xFF, 0xD0, 0x20));
        p.drawPolygon(sign);
        p.setPen(QPen(Qt::black, 3));
        p.drawLine(QPointF(16, 11), QPointF(16, 21));
        p.drawPoint(QPointF(16, 25));
    }
    return pm;
}
