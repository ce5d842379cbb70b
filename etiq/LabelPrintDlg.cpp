/*
 * Runs the print dialog: printer, copies, orientation and eight field rows beside a live preview.
 * The constructor builds and connects the widgets, then OnInitDialog fills them from the settings
 * file and the shared application object. From then on each handler writes the rows straight back
 * into the shared fields and redraws the preview, so Cancel skips saving and printing but does not
 * restore earlier field values. OK checks the copies, saves settings and fields, prints, and
 * closes only if something was printed.
 */
#include "etiq/LabelPrintDlg.h"

#include "etiq/LabelApp.h"
#include "etiq/LabelFontDlg.h"
#include "etiq/LabelIcons.h"
#include "etiq/LabelPreview.h"
#include "etiq/LabelPreviewDlg.h"
#include "etiq/LangStrings.h"
#include "etiq/UpDown.h"
#include "platform/codepage.h"
#include "platform/qt/printers.h"
#include "platform/profile.h"
#include "platform/prompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace etiq {

// The position in this table is the field index used with GetField, and also the row in the
// dialog, so the order must match that of the application's fields.
const char* const kFieldNames[8] = {"Marchio",   "Prodotto", "Colore",      "Base",
                                    "Pezzatura", "Data",     "Messaggio 1", "Messaggio 2"};

namespace {

QString Id(int id)
{
    return QString::number(id);
}

// The number becomes the object name, which OnInitDialog uses to find a widget and give it its
// text. An id must therefore stay unique within the dialog.
template <class W> W* Named(W* w, int id)
{
    w->setObjectName(Id(id));
    return w;
}

QLabel* Static(int id, QWidget* parent, bool sunken = false)
{
    auto* label = Named(new QLabel(parent), id);
    // Plain text keeps Qt from reading field contents or printer names that contain tags as
    // markup.
    label->setTextFormat(Qt::PlainText);
    if (sunken) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMinimumWidth(160);
    }
    return label;
}

// Signed whole numbers, as the position edits take them; no number is 0.
int SignedValue(const QLineEdit* edit)
{
    bool ok = false;
    // The validator lets an empty edit or a lone "-" stand while the operator types. Neither
    // converts, so ok stays false and the result is 0.
    const long long v = edit->text().trimmed().toLongLong(&ok);
    return ok ? int(std::clamp<long long>(v, INT32_MIN, INT32_MAX)) : 0;
}

void WriteInt(const char* key, int value, const std::string& file)
{
    WritePrivateProfileString("Printer", key, std::to_string(value).c_str(), file.c_str());
}

} // namespace

// Lays out the widgets and connects them before any value is loaded. The filling comes last, in
// OnInitDialog, because it looks widgets up by id and sets texts on all the rows.
CLabelPrintDlg::CLabelPrintDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(Id(129));
    auto* root = new QVBoxLayout(this);

    // Printer, paper, copies and orientation, with the preview on the right.
    auto* top = new QHBoxLayout;
    auto* printerGrid = new QGridLayout;
    printerGrid->addWidget(Static(1000, this), 0, 0);
    printerName_ = Static(1001, this, true);
    printerGrid->addWidget(printerName_, 0, 1, 1, 2);
    auto* printerButton = Named(new QPushButton(QStringLiteral("..."), this), 1002);
    printerButton->setFixedWidth(28);
    // Keeps Enter for the OK button; an auto-default button would take it while it has the focus.
    printerButton->setAutoDefault(false);
    printerGrid->addWidget(printerButton, 0, 3);
    printerGrid->addWidget(Static(1003, this), 1, 0);
    paperName_ = Static(1004, this, true);
    printerGrid->addWidget(paperName_, 1, 1, 1, 2);
    printerGrid->addWidget(Static(1005, this), 2, 0);
    pageSize_ = Static(1006, this, true);
    printerGrid->addWidget(pageSize_, 2, 1, 1, 2);
    printerGrid->addWidget(Static(1007, this), 3, 0);
    copiesEdit_ = Named(new QLineEdit(this), 1008);
    // Only keeps out characters that are not digits. An empty edit, 0 or 500 can still be typed,
    // and DoDataExchange refuses those on OK.
    copiesEdit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this));
    copiesEdit_->setFixedWidth(56);
    auto* copiesRow = new QHBoxLayout;
    copiesRow->setSpacing(0);
    copiesRow->addWidget(copiesEdit_);
    copiesUpDown_ = Named(new CUpDown(copiesEdit_, this), 1009);
    copiesUpDown_->SetRange(1, 100);
    copiesRow->addWidget(copiesUpDown_);
    copiesRow->addStretch(1);
    printerGrid->addLayout(copiesRow, 3, 1);

    auto* group = Named(new QGroupBox(this), 1010);
    auto* groupBox = new QHBoxLayout(group);
    auto* radios = new QVBoxLayout;
    portrait_ = Named(new QRadioButton(group), 1011);
    landscape_ = Named(new QRadioButton(group), 1012);
    radios->addWidget(portrait_);
    radios->addWidget(landscape_);
    groupBox->addLayout(radios);
    orientationIcon_ = Static(1013, group);
    orientationIcon_->setFixedSize(36, 36);
    groupBox->addWidget(orientationIcon_);
    printerGrid->addWidget(group, 4, 0, 1, 3);
    printerGrid->setRowStretch(5, 1);
    top->addLayout(printerGrid, 1);

    preview_ = Named(new CLabelPreview(this), 1014);
    preview_->setMinimumSize(200, 200);
    top->addWidget(preview_, 1);
    root->addLayout(top);

    // The fields, one row each.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    const std::pair<int, int> headings[] = {{1100, 0}, {1107, 1}, {1101, 2}, {1103, 3}, {1105, 4}, {1106, 5}};
    for (const auto& [id, column] : headings)
        grid->addWidget(Static(id, this), 0, column);
    const QRegularExpression number(QStringLiteral("-?[0-9]{0,9}"));
    // Each kind of widget has its own block of ids, and the row index is added to it. Row 6, for
    // example, has check box 1116, text 1196, position edits 1126 and 1146, alignment 1166, face
    // 1176 and font button 1186.
    for (int i = 0; i < 8; ++i) {
        const int row = i + 1;
        print_[i] = Named(new QCheckBox(QString::fromLatin1(kFieldNames[i]), this), 1110 + i);
        grid->addWidget(print_[i], row, 0);
        // The first six rows only display their text, while the last two are edits. text_ holds
        // both kinds as plain widgets, so later code has to cast to find out which one it has.
        if (i < 6) {
            auto* label = Static(1190 + i, this, true);
            label->setMinimumWidth(180);
            text_[i] = label;
        } else {
            auto* edit = Named(new QLineEdit(this), 1190 + i);
            edit->setMaxLength(4095);
            text_[i] = edit;
        }
        grid->addWidget(text_[i], row, 1);
        // The first pass builds the X edit with its up-down in column 2, the second the Y pair in
        // column 3.
        for (int k = 0; k < 2; ++k) {
            auto* edit = Named(new QLineEdit(QStringLiteral("0"), this), (k ? 1140 : 1120) + i);
            edit->setValidator(new QRegularExpressionValidator(number, edit));
            edit->setFixedWidth(56);
            auto* upDown = Named(new CUpDown(edit, this), (k ? 1150 : 1130) + i);
            auto* cell = new QHBoxLayout;
            cell->setSpacing(0);
            cell->addWidget(edit);
            cell->addWidget(upDown);
            grid->addLayout(cell, row, 2 + k);
            (k ? y_ : x_)[i] = edit;
            (k ? yUpDown_ : xUpDown_)[i] = upDown;
        }
        alignment_[i] = Named(new QComboBox(this), 1160 + i);
        grid->addWidget(alignment_[i], row, 4);
        face_[i] = Static(1170 + i, this, true);
        face_[i]->setMinimumWidth(110);
        grid->addWidget(face_[i], row, 5);
        fontButton_[i] = Named(new QPushButton(QStringLiteral("..."), this), 1180 + i);
        fontButton_[i]->setFixedWidth(28);
        fontButton_[i]->setAutoDefault(false);
        grid->addWidget(fontButton_[i], row, 6);
    }
    grid->setColumnStretch(1, 1);
    root->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = Named(new QPushButton(this), 1);
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(this), 2);
    cancel->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    root->addLayout(buttons);

    // Notifications.
    for (int i = 0; i < 8; ++i) {
        connect(alignment_[i], &QComboBox::currentIndexChanged, this, [this] { OnAlignmentChange(); });
        connect(x_[i], &QLineEdit::textChanged, this, [this] { OnPositionChange(); });
        connect(y_[i], &QLineEdit::textChanged, this, [this] { OnPositionChange(); });
        // The cast succeeds only for the two edit rows; the labels have no change signal to
        // connect.
        if (auto* edit = qobject_cast<QLineEdit*>(text_[i]))
            connect(edit, &QLineEdit::textChanged, this, [this] { OnTextChange(); });
        // clicked is sent for the operator's action but not for setChecked, so loading the values
        // does not run this handler. OnInitDialog calls it once itself.
        connect(print_[i], &QCheckBox::clicked, this, [this] { OnPrintCheck(); });
        connect(fontButton_[i], &QPushButton::clicked, this, [this, i] { OnFontButton(i); });
    }
    connect(portrait_, &QRadioButton::clicked, this, [this] { UpdatePageSize(); });
    connect(landscape_, &QRadioButton::clicked, this, [this] { UpdatePageSize(); });
    connect(preview_, &CLabelPreview::clicked, this, [this] { OnPreview(); });
    connect(printerButton, &QPushButton::clicked, this, [this] { OnPrinter(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Must stay last: it needs every widget in place, and its closing calls run the same handlers
    // as the connections above.
    OnInitDialog();
}

CLabelPrintDlg::~CLabelPrintDlg() = default;

// Loads in a fixed order: texts, saved settings, paper of the saved printer, then the field rows.
// Only after that is started_ set and the page size, the row states and the preview brought up to
// date.
void CLabelPrintDlg::OnInitDialog()
{
    setWindowTitle(GetLangString(1));
    setWindowIcon(LabelIcon(ICON_LABEL));
    const std::pair<int, int> texts[] = {{1, 2},     {2, 3},     {1000, 4},  {1003, 5},  {1005, 6},
                                         {1007, 7},  {1011, 9},  {1012, 10}, {1100, 11}, {1107, 12},
                                         {1101, 13}, {1103, 14}, {1105, 15}, {1106, 16}};
    // Each pair is a widget id and the number of its string. The group box is neither a label nor
    // a button, so its title is set separately.
    for (const auto& [id, n] : texts) {
        QWidget* w = findChild<QWidget*>(Id(id));
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(GetLangString(n));
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(GetLangString(n));
    }
    findChild<QGroupBox*>(Id(1010))->setTitle(GetLangString(8));
    for (QComboBox* list : alignment_) {
        // Filling an empty list changes its current index, which would otherwise send a change
        // signal for each of the eight lists.
        const QSignalBlocker block(list);
        list->clear();
        list->addItems({GetLangString(18), GetLangString(19), GetLangString(20)});
        list->setCurrentIndex(0);
    }
    preview_->SetPreviewCursor(PreviewCursor());

    const std::string settings = SettingsFile();
    const QString device = plat::ToQ(plat::ProfileGet("Printer", "DeviceName", "", settings));
    // 1 means upright and any other value selects landscape, which is saved as 2 on OK. The number
    // of copies is shown as read and checked only on OK.
    orientation_ = int(GetPrivateProfileInt("Printer", "Orientation", 1, settings.c_str()));
    copies_ = int(GetPrivateProfileInt("Printer", "Copies", 1, settings.c_str()));
    // Has to come before ShowPaper and UpdatePageSize, which take the names and measurements from
    // printer_.
    printer_.QueryPaper(device);

    copiesEdit_->setText(QString::number(copies_));
    (orientation_ == 1 ? portrait_ : landscape_)->setChecked(true);
    ShowPaper();

    CLabelApp& app = App();
    for (int i = 0; i < 8; ++i) {
        const CLabelField* field = app.GetField(i);
        if (!field)
            continue;
        print_[i]->setChecked(field->Print == 1);
        x_[i]->setText(QString::number(field->X));
        y_[i]->setText(QString::number(field->Y));
        // Anything outside 0 to 2 is shown as the first entry, since the list has just three.
        alignment_[i]->setCurrentIndex(field->Alignment >= 0 && field->Alignment <= 2 ? field->Alignment : 0);
        face_[i]->setText(plat::ToQ(field->font.faceName));
        if (auto* label = qobject_cast<QLabel*>(text_[i]))
            label->setText(field->DisplayText());
        else if (auto* edit = qobject_cast<QLineEdit*>(text_[i]))
            edit->setText(field->DisplayText());
    }
    // The change handlers copy all eight rows into the fields, not just the one that changed. If
    // they ran while the rows were still being filled, the "0" in an edit not yet loaded would
    // overwrite a field's real position.
    started_ = true;
    UpdatePageSize();
    // Besides enabling or disabling the rows, this writes Print back as exactly 0 or 1.
    OnPrintCheck();
    preview_->FitToPaper();
}

void CLabelPrintDlg::ShowPaper()
{
    printerName_->setText(printer_.PrinterName);
    paperName_->setText(printer_.PaperName);
    // Whole millimetres of the upright paper, whatever the orientation.
    for (int i = 0; i < 8; ++i) {
        // The paper is measured in tenths of a millimetre, so a width of 2100 gives a range of 0
        // to 210.
        xUpDown_[i]->SetRange(0, printer_.PaperWidth / 10);
        yUpDown_[i]->SetRange(0, printer_.PaperLength / 10);
    }
}

// Turns the paper for the chosen orientation and passes the result to the preview, the icon and
// the size text. Paper of 2100 by 2970 becomes 2970 by 2100 in landscape and reads "297 x 210 mm".
// It must run again after every change of printer or orientation.
void CLabelPrintDlg::UpdatePageSize()
{
    if (!started_)
        return;
    const bool upright = portrait_->isChecked();
    const int width = upright ? printer_.PaperWidth : printer_.PaperLength;
    const int height = upright ? printer_.PaperLength : printer_.PaperWidth;
    preview_->SetPageSize(width, height);
    orientationIcon_->setPixmap(IconPixmap(upright ? ICON_PORTRAIT : ICON_LANDSCAPE, 32));
    orientationIcon_->setProperty("icon", upright ? ICON_PORTRAIT : ICON_LANDSCAPE);
    char text[64];
    std::snprintf(text, sizeof text, "%.0f x %.0f mm", width * 0.1, height * 0.1);
    pageSize_->setText(QString::fromLatin1(text));
    preview_->FitToPaper();
}

void CLabelPrintDlg::OnAlignmentChange()
{
    if (!started_)
        return;
    CLabelApp& app = App();
    // Copying every row spares finding out which list sent the signal; the unchanged rows write
    // back what they already show.
    for (int i = 0; i < 8; ++i)
        if (CLabelField* field = app.GetField(i))
            field->Alignment = alignment_[i]->currentIndex();
    preview_->FitToPaper();
}

void CLabelPrintDlg::OnPositionChange()
{
    if (!started_)
        return;
    CLabelApp& app = App();
    for (int i = 0; i < 8; ++i)
        if (CLabelField* field = app.GetField(i)) {
            // Runs on every keystroke, so the preview follows half-typed numbers: on the way to
            // "-12" the position is 0, then -1, then -12.
            field->X = SignedValue(x_[i]);
            field->Y = SignedValue(y_[i]);
        }
    preview_->FitToPaper();
}

void CLabelPrintDlg::OnTextChange()
{
    if (!started_)
        return;
    CLabelApp& app = App();
    for (int i = 0; i < 8; ++i)
        if (CLabelField* field = app.GetField(i)) {
            // The six label rows are copied as well, so typing in either message also stores their
            // displayed text as the field's Text.
            if (auto* edit = qobject_cast<QLineEdit*>(text_[i]))
                field->Text = plat::FromQ(edit->text());
            else if (auto* label = qobject_cast<QLabel*>(text_[i]))
                field->Text = plat::FromQ(label->text());
        }
    preview_->FitToPaper();
}

void CLabelPrintDlg::OnPrintCheck()
{
    if (!started_)
        return;
    CLabelApp& app = App();
    for (int i = 0; i < 8; ++i) {
        const bool on = print_[i]->isChecked();
        if (CLabelField* field = app.GetField(i))
            field->Print = on ? 1 : 0;
        // A row that is switched off keeps its values and is merely greyed, and they return when
        // it is ticked again. The check box is left out of the list, as it has to stay usable.
        for (QWidget* w : std::initializer_list<QWidget*>{x_[i], xUpDown_[i], y_[i], yUpDown_[i], alignment_[i],
                                                          face_[i], fontButton_[i], text_[i]})
            w->setEnabled(on);
    }
    preview_->FitToPaper();
}

void CLabelPrintDlg::OnPreview()
{
    // These are already turned for the chosen orientation, so the large preview needs no
    // orientation of its own.
    const int width = preview_->PageWidth(), height = preview_->PageHeight();
    // The answer is ignored because the window only shows the page and has nothing to hand back.
    plat::DoModal(
        "CLabelPreviewDlg",
        [&]() {
            CLabelPreviewDlg dlg(width, height, this);
            return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
        },
        this);
}

void CLabelPrintDlg::OnFontButton(int i)
{
    CLabelField* field = App().GetField(i);
    if (!field)
        return;
    QFont start = field->MakeFont();
    // FontHeight is in tenths of a point: 120 starts the dialog at 12 points. The lower limit
    // matters because Qt refuses a size of zero or less.
    start.setPointSizeF(std::clamp(field->FontHeight, 10, 100000) / 10.0);
    // The font list holds installed families only: start from the one the
    // face resolves to ("Arial" is "Liberation Sans") and keep the layout's
    // name unless the operator picks another family.
    const QString resolved = QFontInfo(start).family();
    start.setFamily(resolved);
    // Created outside the lambda because the selected font and colour are read after the modal run
    // has ended.
    CLabelFontDlg dlg(start, field->Color, this);
    const int answer = plat::DoModal(
        "CLabelFontDlg", [&]() { return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL; }, this);
    if (answer != IDOK)
        return;
    const QFont chosen = dlg.SelectedFont();
    // The comparison is with the resolved family, not the stored name; otherwise confirming the
    // dialog untouched would replace the layout's face name with the substitute. A newly picked
    // name is cut to 31 characters.
    if (chosen.family() != resolved)
        field->font.faceName = plat::FromQ(chosen.family()).substr(0, 31);
    field->font.weight = int(chosen.weight());
    field->font.italic = chosen.italic() ? 1 : 0;
    field->font.underline = chosen.underline() ? 1 : 0;
    field->font.strikeOut = chosen.strikeOut() ? 1 : 0;
    field->Color = dlg.SelectedColor();
    // Back to tenths of a point, so 10.5 points is stored as 105. Rounding avoids losing a tenth
    // when the product falls just below a whole number.
    field->FontHeight = int(std::lround(chosen.pointSizeF() * 10));
    face_[i]->setText(plat::ToQ(field->font.faceName));
    preview_->FitToPaper();
}

void CLabelPrintDlg::OnPrinter()
{
    if (!plat::PrintersAvailable()) {
        plat::MessageBox(plat::FromQ(GetLangString(23)), plat::FromQ(GetLangString(1)), MB_ICONEXCLAMATION, this);
        return;
    }
    // The choice is made on a separate printer object, so cancelling leaves printer_ and the
    // displayed paper as they were.
    auto chosen = std::make_unique<QPrinter>(QPrinter::HighResolution);
    plat::SelectPrinter(*chosen, printer_.PrinterName);
    const int answer = plat::DoModal(
        "CPrintDialog",
        [&]() {
            QPrintDialog dlg(chosen.get(), this);
            // Only whole labels on a real printer are offered, so the choices for files,
            // selections and page ranges are turned off.
            dlg.setOption(QAbstractPrintDialog::PrintToFile, false);
            dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
            dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
            dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
            return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
        },
        this);
    if (answer != IDOK || !chosen->isValid())
        return;
    // Ownership of the chosen printer passes to printer_ here, and chosen must not be used
    // afterwards. The two calls below then bring the names, the ranges and the preview into line
    // with the new paper.
    printer_.QueryPaper(printer_.PrinterName, std::move(chosen));
    ShowPaper();
    UpdatePageSize();
}

// Returns false only for a bad number of copies, and that test comes first so that nothing is
// written in that case. After it, the printer settings and then the fields are saved.
bool CLabelPrintDlg::DoDataExchange()
{
    bool ok = false;
    const int copies = copiesEdit_->text().trimmed().toInt(&ok);
    // Refuses an empty edit, 0 and 101 alike, and puts the focus on the selected text so that it
    // can be typed over.
    if (!ok || copies < 1 || copies > 100) {
        const QString text = QString::fromLatin1(kRangeMessage).arg(1).arg(100);
        plat::MessageBox(plat::FromQ(text), plat::FromQ(GetLangString(1)), MB_ICONEXCLAMATION, this);
        copiesEdit_->setFocus();
        copiesEdit_->selectAll();
        return false;
    }
    copies_ = copies;
    orientation_ = portrait_->isChecked() ? 1 : 2;

    const std::string settings = SettingsFile();
    // Takes the name from the label, which ShowPaper filled from printer_, so the saved device is
    // the one on display.
    WritePrivateProfileString("Printer", "DeviceName", plat::FromQ(printerName_->text()).c_str(), settings.c_str());
    WriteInt("Orientation", orientation_, settings);
    WriteInt("Copies", copies_, settings);

    CLabelApp& app = App();
    for (int i = 0; i < app.FieldCount(); ++i) {
        // The first field that cannot be saved ends the loop with a single message naming both
        // files. The function still returns true, so printing goes ahead with the values held in
        // memory.
        if (!app.GetField(i)->Save(i, app.Files())) {
            const QString file = plat::ToQ(app.Files().layout) + QStringLiteral(", ") + plat::ToQ(app.Files().text);
            plat::MessageBox(plat::FromQ(GetLangString(22).arg(file)), plat::FromQ(GetLangString(1)),
                             MB_ICONEXCLAMATION, this);
            break;
        }
    }
    return true;
}

void CLabelPrintDlg::OnOK()
{
    if (!DoDataExchange())
        return;
    // The vector only borrows pointers to the application's fields. It holds all of them,
    // including those whose Print is 0.
    std::vector<const CLabelField*> fields;
    CLabelApp& app = App();
    for (int i = 0; i < app.FieldCount(); ++i)
        fields.push_back(app.GetField(i));
    // A result of 0 keeps the dialog open for another try. The settings and fields have been saved
    // by then, whatever the outcome of the printing.
    if (printer_.Print(fields, orientation_, copies_) == 0) {
        // Nothing reached the printer: the operator must know, and may choose another.
        plat::MessageBox(plat::FromQ(GetLangString(21)), plat::FromQ(GetLangString(1)), MB_ICONSTOP, this);
        return;
    }
    // Set before accept() so that it already holds when exec() returns to the caller.
    printed_ = true;
    accept();
}

} // namespace etiq
