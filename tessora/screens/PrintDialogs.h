// The printing dialogs: what to print from the colour page (178), the label
// sheet (166) with its picture of the sheet, and the formula book (192).
// Each runs through the modal seam under its class name.
#pragma once

#include "tessora/core/FormulaRec.h"
#include "tessora/screens/LabelSheet.h"

#include <QDialog>
#include <QPrinter>
#include <QPushButton>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// Dialog 178: 0 cancelled, 1 labels, 2 formula page.
class CPrintChoiceDlg : public QDialog {
public:
    explicit CPrintChoiceDlg(QWidget* parent = nullptr);
    int DoModal();
    void accept() override;
    void reject() override;

    int m_nChoice = 0;

private:
    QRadioButton* m_labels;
    QRadioButton* m_formula;
};

class CLabelSheetDlg;

// The picture of an A4 sheet with its labels; a click chooses the first one
// to print (shown red).
class CStartLabelButton : public QPushButton {
public:
    explicit CStartLabelButton(CLabelSheetDlg* dlg);
    void BuildLabelRects(const QRect& area);
    const std::vector<QRect>& Rects() const { return m_rects; }
    bool m_bRebuild = true;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    CLabelSheetDlg* m_dlg;
    std::vector<QRect> m_rects;
};

// Dialog 166. The caller sets the formula and the dispense record first.
class CLabelSheetDlg : public QDialog {
public:
    explicit CLabelSheetDlg(QWidget* parent = nullptr);
    ~CLabelSheetDlg() override;
    int DoModal();

    void OnSelChangeLayout();
    void OnOK();
    void OnPrinterSetup();
    // A printer for Print and Test print when none is set: the set-up, which
    // says so when there is none; false without one.
    bool PrinterChosen();
    void OnTestPrint();
    void ShowPrinter();
    LABELLAYOUT* Current() { return m_current; }
    std::string ExpandPlaceholder(const std::string& text) const;

    const CFormulaRec* m_pFormula = nullptr;
    const COLORREC* m_pDispense = nullptr;
    std::string m_strIni;

private:
    void EnablePrinting(bool on);

    std::unique_ptr<QPrinter> m_printer; // null: no printer
    std::vector<LabelLayoutEntry> m_layouts;
    LABELLAYOUT* m_current = nullptr;
    QComboBox* m_list;
    QLineEdit* m_count;
    QLabel* m_printerFields[4];
    QPushButton* m_print;
    QPushButton* m_test;
    CStartLabelButton* m_start;
};

class CMachine;

// Dialog 192: prints the formula book of the current product.
class CFormulaBookDlg : public QDialog {
public:
    explicit CFormulaBookDlg(QWidget* parent = nullptr);
    int DoModal();
    void OnChooseCan();
    void OnChooseMachine();
    void OnOK();
    BOOL MakeBookRecord(const COLORREC* color, COLORREC* out);

    CFormulaRec m_formula; // the converter
    double m_dCanSize = 0;

private:
    void ShowCan();

    std::string m_strUnit;
    QLabel* m_can;
    QLabel* m_machine;
    QLineEdit* m_header;
    QPushButton* m_print;
};

// Opens the formula book through the modal seam.
int RunFormulaBookDlg(QWidget* owner = nullptr);
// Makes dialog 192 the one the colour choice page opens by its class name
// (done when the program starts).
void RegisterFormulaBookDlg();
