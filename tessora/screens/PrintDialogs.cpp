/*
 * Three modal dialogs cover the printing: a choice between labels and formula page, a label sheet,
 * and a formula book. Their constructors build the controls and DoModal hands the dialog to the
 * prompt seam. The label dialog and its sheet picture share one layout entry: a click on the
 * picture sets LblStart there, a print starts from it, moves it on and stores it in the ini file.
 * The label dialog holds one printer from job to job, while the book dialog makes a new one at
 * each print. The book dialog gathers the product, can size, machine and price options into a
 * BookJob and closes once that is printed.
 */
#include "tessora/screens/PrintDialogs.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/prompt.h"
#include "platform/qt/printers.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/machines/Machine.h"
#include "tessora/screens/ColorDialogs.h"
#include "tessora/screens/ColorSeams.h"
#include "tessora/screens/FormulaBook.h"
#include "tessora/shell/NamedDialogs.h"
#include "tessora/shell/PrinterSetup.h"
#include "tessora/shell/TessoraShell.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <ctime>

namespace {

// Without an application object the text is empty, so the dialogs can still be built.
QString T(int n)
{
    return plat::ToQ(TheApp() ? TheApp()->GetText(n) : std::string());
}

// Sets the numeric id as the object name and hands the same pointer back, so that a control can be
// made, named and placed in one expression.
template <class W> W* Named(W* w, int id)
{
    w->setObjectName(QString::number(id));
    return w;
}

// The lambda holds the dialog by reference and turns Qt's result into IDOK or IDCANCEL, so the
// dialog must live until DoModal returns.
int Run(const char* name, QDialog& d, QWidget* owner)
{
    return plat::DoModal(name, [&] { return d.exec() == QDialog::Accepted ? IDOK : IDCANCEL; }, owner);
}

// The printer's stand-in writes one file a job: a second job of the same
// dialog takes the next file.
void NextPdfFile(QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat && printer.printerName().isEmpty())
        plat::SelectPrinter(printer);
}

// Wait cursor for a scope.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so each set needs one restore; the destructor gives it
    // on early returns too.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// ===== What to print (178) ========================================================

CPrintChoiceDlg::CPrintChoiceDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(T(5));
    auto* lay = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    lay->addWidget(icon, 0, Qt::AlignTop);
    auto* radios = new QVBoxLayout;
    m_labels = Named(new QRadioButton(T(260), this), 1005);
    m_formula = Named(new QRadioButton(T(37), this), 1006);
    // Checked from the start, so that an OK without any click gives choice 1.
    m_labels->setChecked(true);
    radios->addWidget(m_labels);
    radios->addWidget(m_formula);
    lay->addLayout(radios);
    auto* buttons = new QVBoxLayout;
    auto* ok = Named(new QPushButton(T(94), this), 1);
    auto* cancel = Named(new QPushButton(T(9), this), 2);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    lay->addLayout(buttons);
    CTessoraShell::SetDialogFontProc(this);
}

int CPrintChoiceDlg::DoModal()
{
    return Run("CPrintChoiceDlg", *this, parentWidget());
}

// Stores the choice before the base class ends the dialog, so that it is ready when exec()
// returns: 2 with the formula button checked, 1 with the labels button.
void CPrintChoiceDlg::accept()
{
    m_nChoice = m_formula->isChecked() ? 2 : m_labels->isChecked() ? 1 : 0;
    QDialog::accept();
}

// Qt brings Escape and the closing of the window here as well as the Cancel button, so they all
// leave choice 0.
void CPrintChoiceDlg::reject()
{
    m_nChoice = 0;
    QDialog::reject();
}

// ===== The sheet picture ==========================================================

CStartLabelButton::CStartLabelButton(CLabelSheetDlg* dlg) : QPushButton(dlg), m_dlg(dlg)
{
    setObjectName(QStringLiteral("100"));
    // An A4 sheet is 210 by 297 mm, so the picture has about one pixel for a millimetre.
    setFixedSize(210, 297);
    setFlat(true);
}

// Works out the label rectangles row by row. The place in m_rects is the label number used by
// LblStart: with three columns, row 1 and column 2 give 1 * 3 + 2 = 5. Changing the loop order
// would make clicks choose other labels than the print uses.
void CStartLabelButton::BuildLabelRects(const QRect& area)
{
    m_rects.clear();
    const LABELLAYOUT* l = m_dlg->Current();
    // The old rectangles are already cleared, so without a layout or labels the picture is a bare
    // sheet.
    if (!l || LabelCount(*l) == 0)
        return;
    // QRect::right() is the last pixel inside, hence the + 1; three pixels are then kept free. A
    // width of 210 gives w = 207 and fx = 207 / 2100, about 0.0986, so a left margin of 100 lands
    // at 9.86 and is drawn from pixel 9.
    const double w = area.right() + 1 - 3, h = area.bottom() + 1 - 3;
    const double fx = w / 2100.0, fy = h / 2970.0;
    for (int r = 0; r < l->NumeroVert; ++r) {
        for (int c = 0; c < l->NumeroOrizz; ++c) {
            double top = (l->MargineSup + double(l->PassoVert) * r) * fy;
            double bottom = top + l->Altezza * fy;
            double left = (l->MargineSx + double(l->PassoOrizz) * c) * fx;
            double right = left + l->Larghezza * fx;
            // A label that runs over the edge is cut to the sheet. It still gets its entry below,
            // so the numbers of the labels after it do not shift.
            top = std::max(top, 0.0);
            left = std::max(left, 0.0);
            bottom = std::min(bottom, h);
            right = std::min(right, w);
            // A QRect made of two points includes both, hence the - 1: a right edge of 50.9 makes
            // 49 the last column.
            m_rects.push_back(QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1)));
        }
    }
}

void CStartLabelButton::paintEvent(QPaintEvent*)
{
    // The rectangles are worked out at the first paint after a layout change and kept for the
    // later ones. Code that changes the layout must set the flag before it repaints.
    if (m_bRebuild) {
        BuildLabelRects(rect());
        m_bRebuild = false;
    }
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(Qt::lightGray);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const LABELLAYOUT* l = m_dlg->Current();
    for (size_t i = 0; i < m_rects.size(); ++i) {
        // The start label is red and the others white; the comparison relies on m_rects being in
        // label order.
        p.setBrush(l && int(i) == l->LblStart ? QColor(255, 0, 0) : QColor(Qt::white));
        p.drawRect(m_rects[i]);
    }
}

void CStartLabelButton::mousePressEvent(QMouseEvent* e)
{
    // A left press inside the picture is used up here and not passed to QPushButton, so it chooses
    // a label without working as a button click.
    if (e->button() != Qt::LeftButton || !rect().contains(e->pos())) {
        QPushButton::mousePressEvent(e);
        return;
    }
    LABELLAYOUT* l = m_dlg->Current();
    for (size_t i = 0; i < m_rects.size(); ++i) {
        // The first rectangle that holds the point wins where labels overlap, and a click between
        // labels changes nothing.
        if (l && m_rects[i].contains(e->pos())) {
            // This changes the layout in memory, which m_layouts owns; the ini file gets a new
            // start in OnOK after a print.
            l->LblStart = int(i);
            repaint();
            return;
        }
    }
}

// ===== Label sheet (166) ==========================================================

CLabelSheetDlg::CLabelSheetDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(T(250));
    // Set before the layouts are read below; OnOK uses the same path for the label lines and for
    // the stored start.
    m_strIni = LabelsIniPath();
    auto* lay = new QHBoxLayout(this);
    auto* sheetBox = Named(new QGroupBox(T(254), this), 1041);
    auto* sheetLay = new QVBoxLayout(sheetBox);
    m_start = new CStartLabelButton(this);
    sheetLay->addWidget(m_start, 0, Qt::AlignCenter);
    lay->addWidget(sheetBox);

    auto* right = new QVBoxLayout;
    auto* printerBox = Named(new QGroupBox(T(255), this), 1042);
    auto* grid = new QGridLayout(printerBox);
    // The captions use texts 256 to 259, but their ids do not run on, hence the table. The value
    // fields beside them do run on, from 1046 to 1049.
    const int labelIds[4] = {1059, 1043, 1044, 1045};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(Named(new QLabel(T(256 + i), printerBox), labelIds[i]), i, 0);
        m_printerFields[i] = Named(new QLabel(printerBox), 1046 + i);
        grid->addWidget(m_printerFields[i], i, 1);
    }
    auto* setup = Named(new QPushButton(T(252), printerBox), 1057);
    grid->addWidget(setup, 4, 1);
    right->addWidget(printerBox);

    auto* labelsBox = Named(new QGroupBox(T(260), this), 1050);
    auto* lgrid = new QGridLayout(labelsBox);
    lgrid->addWidget(Named(new QLabel(T(261), labelsBox), 1051), 0, 0);
    m_list = Named(new QComboBox(labelsBox), 1053);
    lgrid->addWidget(m_list, 0, 1);
    lgrid->addWidget(Named(new QLabel(T(262), labelsBox), 1054), 1, 0);
    m_count = Named(new QLineEdit(QStringLiteral("1"), labelsBox), 1056);
    // The validator lets 0 through and cannot stop an empty field, so OnOK tests the count again.
    m_count->setValidator(new QIntValidator(0, 99999, m_count));
    lgrid->addWidget(m_count, 1, 1);
    m_test = Named(new QPushButton(T(253), labelsBox), 1058);
    lgrid->addWidget(m_test, 2, 1);
    right->addWidget(labelsBox);
    right->addStretch();

    auto* buttons = new QHBoxLayout;
    m_print = Named(new QPushButton(T(5), this), 1);
    auto* close = Named(new QPushButton(T(251), this), 2);
    buttons->addStretch();
    buttons->addWidget(m_print);
    buttons->addWidget(close);
    right->addLayout(buttons);
    lay->addLayout(right);

    connect(m_list, &QComboBox::currentIndexChanged, this, [this] { OnSelChangeLayout(); });
    connect(m_print, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(setup, &QPushButton::clicked, this, [this] { OnPrinterSetup(); });
    connect(m_test, &QPushButton::clicked, this, [this] { OnTestPrint(); });

    // The printer is kept when SelectPrinter accepts it. Otherwise m_printer stays null, and Print
    // and Test print open the set-up first.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (plat::SelectPrinter(*printer))
        m_printer = std::move(printer);
    ShowPrinter();

    m_layouts = ReadLabelLayouts(m_strIni);
    {
        // A combo box selects its first item by itself when that is added, which would run
        // OnSelChangeLayout in the middle of the filling.
        QSignalBlocker block(m_list);
        for (const auto& e : m_layouts)
            m_list->addItem(plat::ToQ(e.name));
    }
    if (!m_layouts.empty()) {
        // Index 0 is already current after the filling, so no signal comes from this call and the
        // lines after it set the layout and the flag by hand.
        m_list->setCurrentIndex(0);
        // Points into m_layouts, so that vector must not grow or be read again while m_current is
        // in use.
        m_current = &m_layouts[0].layout;
        m_start->m_bRebuild = true;
    } else {
        EnablePrinting(false);
    }
    CTessoraShell::SetDialogFontProc(this);
}

CLabelSheetDlg::~CLabelSheetDlg() = default;

int CLabelSheetDlg::DoModal()
{
    return Run("CLabelSheetDlg", *this, parentWidget());
}

void CLabelSheetDlg::EnablePrinting(bool on)
{
    m_print->setEnabled(on);
    m_test->setEnabled(on);
}

void CLabelSheetDlg::OnSelChangeLayout()
{
    // The combo box was filled in the order of m_layouts, so its index is also the layout's index;
    // it is -1 when nothing is selected.
    const int i = m_list->currentIndex();
    if (i >= 0 && size_t(i) < m_layouts.size()) {
        m_current = &m_layouts[size_t(i)].layout;
        EnablePrinting(true);
        m_start->m_bRebuild = true;
        m_start->repaint();
    } else {
        m_current = nullptr;
        EnablePrinting(false);
    }
}

void CLabelSheetDlg::OnPrinterSetup()
{
    // The printer is moved out for the set-up, so m_printer is null until it is put back below.
    auto printer = m_printer ? std::move(m_printer) : std::make_unique<QPrinter>(QPrinter::HighResolution);
    const bool ok = PrinterSetup(*printer, this);
    // A set-up that returns false must not lose a printer that was already there, so one with a
    // name or an output file is put back. One with neither is dropped, and m_printer then stays
    // null.
    if (ok || !printer->printerName().isEmpty() || !printer->outputFileName().isEmpty())
        m_printer = std::move(printer);
    if (ok)
        ShowPrinter();
}

bool CLabelSheetDlg::PrinterChosen()
{
    // The printer set-up tells the operator when there is no printer at all.
    OnPrinterSetup();
    // The answer is whether a printer is held now, not what the set-up returned.
    return m_printer != nullptr;
}

void CLabelSheetDlg::ShowPrinter()
{
    if (!m_printer)
        return;
    QString name, driver, port, comment;
    // A PDF job without a printer name has no entry in Qt's printer list, so its fields are filled
    // by hand with the output file as the port.
    if (m_printer->outputFormat() == QPrinter::PdfFormat && m_printer->printerName().isEmpty()) {
        name = QStringLiteral("PDF");
        driver = QStringLiteral("PDF");
        port = m_printer->outputFileName();
    } else {
        const QPrinterInfo info = QPrinterInfo::printerInfo(m_printer->printerName());
        // For a name Qt does not know, the four fields keep their old texts.
        if (info.isNull())
            return;
        name = info.printerName();
        driver = info.makeAndModel();
        port = info.location();
        comment = info.description();
    }
    const QString values[4] = {name, driver, port, comment};
    for (int i = 0; i < 4; ++i)
        m_printerFields[i]->setText(values[i]);
}

std::string CLabelSheetDlg::ExpandPlaceholder(const std::string& text) const
{
    // The leading :: picks the free function, which this member of the same name hides.
    return ::ExpandPlaceholder(text, {m_pFormula, m_pDispense, TodayText()});
}

// Prints the labels and leaves the dialog open, so that further jobs can follow on the same sheet.
// A missing printer is asked for first; the checks after that beep and print nothing.
void CLabelSheetDlg::OnOK()
{
    bool numberOk = false;
    const int count = m_count->text().toInt(&numberOk);
    const int index = m_list->currentIndex();
    if (!m_printer && !PrinterChosen())
        return;
    // A count of 0 gets past the validator and is turned away here. An empty field makes toInt
    // fail, which leaves numberOk false.
    if (!m_printer || !numberOk || count < 1 || index < 0 || !m_current || !LayoutPrintable(*m_current)) {
        plat::Beep();
        return;
    }
    // The lines are read from the ini file at each print, with the formula, the dispense record
    // and the day's date as they are now.
    const std::vector<CLabelLine> lines = ReadLabelLines(m_strIni, index, {m_pFormula, m_pDispense, TodayText()});
    WaitCursor wait;
    NextPdfFile(*m_printer);
    // PrintSheet moves this copy on, so the layout keeps its old start until the result is known.
    int start = m_current->LblStart;
    // The next free label moves on only when the labels went to the
    // printer: a job that did not start leaves the sheet as it was.
    if (PrintSheet(*m_printer, *m_current, lines, &start, count, false) > 0) {
        // The picture reads the start from memory, so the layout is updated along with the ini
        // file.
        m_current->LblStart = start;
        WriteLabelStart(m_strIni, index, start);
    }
    // The red mark may have moved, but the rectangles have not, so m_bRebuild stays as it is.
    m_start->repaint();
}

// Prints a whole sheet without label lines, with the test flag set. The count field is not used,
// and the start is a local copy, so LblStart and the ini file stay as they were.
void CLabelSheetDlg::OnTestPrint()
{
    if (!m_printer && !PrinterChosen())
        return;
    if (!m_printer || !m_current || !LayoutPrintable(*m_current)) {
        plat::Beep();
        return;
    }
    WaitCursor wait;
    NextPdfFile(*m_printer);
    int start = FirstLabelOfWalk(*m_current);
    PrintSheet(*m_printer, *m_current, {}, &start, LabelCount(*m_current), true);
}

// ===== Formula book (192) =========================================================

CFormulaBookDlg::CFormulaBookDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(T(448));
    CTessoraApp* app = TheApp();
    const CProductRec* product = app ? app->GetProduct(app->m_nCurProduct) : nullptr;
    auto* grid = new QGridLayout(this);
    grid->addWidget(Named(new QLabel(T(147), this), 1147), 0, 0);
    grid->addWidget(Named(new QLabel(product ? plat::ToQ(product->m_strDescr) : QString(), this), 1148), 0, 1);
    grid->addWidget(Named(new QLabel(T(149), this), 1136), 1, 0);
    m_can = Named(new QLabel(this), 1137);
    grid->addWidget(m_can, 1, 1);
    auto* canButton = Named(new QPushButton(QStringLiteral("..."), this), 1138);
    grid->addWidget(canButton, 1, 2);
    grid->addWidget(Named(new QLabel(T(449), this), 1139), 2, 0);
    CMachine* machine = app ? app->GetCurrentMachine() : nullptr;
    m_machine = Named(new QLabel(machine ? plat::ToQ(machine->m_strDescr) : QString(), this), 1140);
    grid->addWidget(m_machine, 2, 1);
    auto* machineButton = Named(new QPushButton(QStringLiteral("..."), this), 1141);
    grid->addWidget(machineButton, 2, 2);
    grid->addWidget(Named(new QLabel(T(450), this), 1142), 3, 0);
    m_header = Named(new QLineEdit(T(448), this), 1143);
    grid->addWidget(m_header, 3, 1, 1, 2);
    auto* row = new QHBoxLayout;
    m_print = Named(new QPushButton(T(5), this), 1);
    auto* cancel = Named(new QPushButton(T(9), this), 2);
    m_print->setDefault(true);
    row->addStretch();
    row->addWidget(m_print);
    row->addWidget(cancel);
    grid->addLayout(row, 4, 0, 1, 3);
    connect(canButton, &QPushButton::clicked, this, [this] { OnChooseCan(); });
    connect(machineButton, &QPushButton::clicked, this, [this] { OnChooseMachine(); });
    connect(m_print, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The converter takes the product's unit, fraction and weight flag once, when the dialog
    // opens; MakeBookRecord and the print job both use it.
    if (product) {
        m_formula.m_nProduct = app->m_nCurProduct;
        m_formula.m_strProduct = product->m_strDescr;
        m_formula.m_dUnit = product->m_dUnit;
        m_formula.m_dFraction = product->m_dFraction;
        m_formula.m_bWeight = product->m_bWeight;
        // The first of the product's can sizes is the one proposed; OnChooseCan can replace it.
        m_dCanSize = StrToDouble(product->m_strSizes[0]);
        m_strUnit = product->m_strUnitDescr;
    } else {
        // Without a product there is no book to print.
        m_print->setEnabled(false);
        canButton->setEnabled(false);
        machineButton->setEnabled(false);
    }
    // Called after the size and unit are set, and also without a product, when it shows the size
    // 0.
    ShowCan();
    CTessoraShell::SetDialogFontProc(this);
}

int CFormulaBookDlg::DoModal()
{
    return Run("CFormulaBookDlg", *this, parentWidget());
}

void CFormulaBookDlg::ShowCan()
{
    // The %g form drops trailing zeros, so 2.50 is shown as 2.5 and 1.0 as 1.
    m_can->setText(plat::ToQ(FormatDoubleC("%g", m_dCanSize) + " " + m_strUnit));
}

void CFormulaBookDlg::OnChooseCan()
{
    // The size comes back in thousandths of the unit: 2500 becomes 2.5. Zero means that no size
    // was chosen and keeps the old one.
    const DWORD size = RunOtherSizeDlg(this, m_strUnit);
    if (size > 0) {
        m_dCanSize = size / 1000.0;
        ShowCan();
    }
}

void CFormulaBookDlg::OnChooseMachine()
{
    CTessoraApp* app = TheApp();
    const CProductRec* product = app ? app->GetProduct(app->m_nCurProduct) : nullptr;
    if (!app || !product)
        return;
    // Without a chooser, or when it returns false, the machine on show stays.
    if (!Seams().chooseMachine || !Seams().chooseMachine(product->m_nGroup, app->GetColorGroupName(product->m_nGroup), this))
        return;
    // The chooser returns no machine itself, so the choice is read back from the application.
    if (CMachine* m = app->GetCurrentMachine()) {
        m_machine->setText(plat::ToQ(m->m_strDescr));
    } else {
        m_machine->clear();
        m_print->setEnabled(false);
    }
}

// Joins the dialog's converter and can size with the machine that is current at the time of the
// call; without one it passes null.
BOOL CFormulaBookDlg::MakeBookRecord(const COLORREC* color, COLORREC* out)
{
    CTessoraApp* app = TheApp();
    return ::MakeBookRecord(color, out, m_formula, m_dCanSize, app ? app->GetCurrentMachine() : nullptr);
}

void CFormulaBookDlg::OnOK()
{
    WaitCursor wait;
    CTessoraApp* app = TheApp();
    const CProductRec* product = app ? app->GetProduct(app->m_nCurProduct) : nullptr;
    CMachine* machine = app ? app->GetCurrentMachine() : nullptr;
    // Returns without accept(), so the dialog stays open, as it also does when the printer set-up
    // below returns false.
    if (!product || !machine)
        return;
    QPrinter printer(QPrinter::HighResolution);
    if (!PrinterSetup(printer, this))
        return;
    // Draws the dialog at once, before the printing starts; update() would only ask for a later
    // paint.
    repaint();

    BookJob job;
    job.archivePath = BookArchivePath(app->m_strBinDir, product->m_strCode);
    job.title = "Tessora";
    job.date = BookDate(plat::LocalNow());
    job.header = plat::FromQ(m_header->text());
    job.product = product->m_strDescr;
    job.canText = FormatDoubleC("%g", m_dCanSize) + " " + m_strUnit;
    job.machine = machine;
    job.canSize = m_dCanSize;
    job.converter = m_formula;
    const std::string& ini = app->m_strIniFile;
    // The price options are read at print time, so a change made while the dialog was open still
    // counts. Any value but 0 switches them on.
    job.hidePrice = GetPrivateProfileInt("Options", "HidePrice", 0, ini.c_str()) != 0;
    job.cents = GetPrivateProfileInt("Options", "Cents", 0, ini.c_str()) != 0;
    // The size passed on counts the closing zero, so at most 1023 characters of currency text fit.
    char currency[1024] = {};
    GetPrivateProfileString("Options", "Currency", "", currency, sizeof currency, ini.c_str());
    job.currency = currency;
    // The lambda keeps a plain pointer, so the application must outlive the job.
    job.text = [app](int n) { return app->GetText(n); };

    PrintFormulaBook(printer, job);
    accept();
}

int RunFormulaBookDlg(QWidget* owner)
{
    CFormulaBookDlg dlg(owner);
    return dlg.DoModal();
}

// The registered function runs exec() directly and does not pass through DoModal.
void RegisterFormulaBookDlg()
{
    RegisterNamedDialog("CFormulaBookDlg", [](QWidget* parent) {
        CFormulaBookDlg dlg(parent);
        return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
}

namespace {
// The variable exists for its initialiser, which registers the dialog while the program's globals
// are set up.
[[maybe_unused]] const bool g_bookRegistered = [] {
    RegisterFormulaBookDlg();
    return true;
}();
} // namespace
