// The label print dialog: the eight fields, printer, paper, orientation,
// copies and a preview; Print prints one label page and keeps the layout.
// Every control carries its number as object name.
#pragma once

#include "etiq/LabelPrinter.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace etiq {

class CLabelPreview;
class CUpDown;

class CLabelPrintDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLabelPrintDlg(QWidget* parent = nullptr);
    ~CLabelPrintDlg() override;

    // True once a page was printed.
    bool Printed() const { return printed_; }

    CLabelPreview* Preview() const { return preview_; }
    const CLabelPrinter& LabelPrinter() const { return printer_; }
    int Orientation() const { return orientation_; }
    int Copies() const { return copies_; }

    // The handlers, public so the dialog can be driven as the operator would.
    void OnAlignmentChange();
    void UpdatePageSize();
    void OnPositionChange();
    void OnTextChange();
    void OnPrintCheck();
    void OnPreview();
    void OnFontButton(int field);
    void OnPrinter();
    void OnOK();

    // The copies message, the framework's own and always Italian.
    static constexpr const char* kRangeMessage = "Digitare un numero intero compreso tra %1 e %2.";

private:
    void OnInitDialog();
    // Takes the dialog's values and writes the settings and the fields;
    // false (with the message shown) when copies is no number from 1 to 100.
    bool DoDataExchange();
    void ShowPaper();

    CLabelPrinter printer_;
    int copies_ = 1;
    int orientation_ = 1;
    bool started_ = false;
    bool printed_ = false;

    CLabelPreview* preview_ = nullptr;
    QLabel* printerName_ = nullptr;
    QLabel* paperName_ = nullptr;
    QLabel* pageSize_ = nullptr;
    QLineEdit* copiesEdit_ = nullptr;
    CUpDown* copiesUpDown_ = nullptr;
    QRadioButton* portrait_ = nullptr;
    QRadioButton* landscape_ = nullptr;
    QLabel* orientationIcon_ = nullptr;
    std::array<QCheckBox*, 8> print_{};
    std::array<QWidget*, 8> text_{};
    std::array<QLineEdit*, 8> x_{};
    std::array<QLineEdit*, 8> y_{};
    std::array<CUpDown*, 8> xUpDown_{};
    std::array<CUpDown*, 8> yUpDown_{};
    std::array<QComboBox*, 8> alignment_{};
    std::array<QLabel*, 8> face_{};
    std::array<QPushButton*, 8> fontButton_{};
};

// Fixed captions of the fields' check boxes.
extern const char* const kFieldNames[8];

} // namespace etiq
