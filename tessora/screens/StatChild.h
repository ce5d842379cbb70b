// The dispense statistics: the menu page (STAT.HTM), the period dialog
// (142) and the results page with its table in a RowPanel40 list.
#pragma once

#include "tessora/core/DispenseLog.h"
#include "tessora/core/Statistics.h"
#include "tessora/shell/ChildWnd.h"

#include <QDialog>

#include <vector>

class CPicButton;
class CRowPanel40;
class QLabel;
class QLineEdit;
class QRadioButton;
class QPushButton;

class CStatChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CStatChild)
public:
    // The page's links, one per statistics kind.
    static constexpr int kCmdColorantStats = 3150;
    static constexpr int kCmdBaseStats = 3151;
    static constexpr int kCmdFormulaStats = 3152;
    static constexpr int kCmdCanStats = 3153;

    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    void OnActivate(BOOL isNew) override;
    void OnCommand(UINT id);

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

class CStatPeriodDlg : public QDialog {
public:
    explicit CStatPeriodDlg(QWidget* parent = nullptr, long today = 0);
    int DoModal();
    void OnInitDialog();
    // False (stop beep, focus on the field) while a field is wrong.
    bool OnOK();
    void SetMode(int mode);

    int m_nMode = 0;
    long m_nFrom = 0, m_nTo = 0;
    QLineEdit* Field(int id) const;
    QRadioButton* m_pRadio[3];

private:
    long m_nToday;
    QLineEdit *m_pMonths, *m_pMonth, *m_pDate[6];
    QLabel *m_pMonthsUnit, *m_pTo;
    QPushButton *m_pOk, *m_pCancel;
};

class CStatResChild : public CChildWnd {
    TESSORA_DECLARE_PAGE(CStatResChild)
public:
    CStatResChild();
    ~CStatResChild() override;
    // Args: kind (0 colorants, 1 formulas, 2 cans, 3 bases), mode, from, to.
    BOOL Create(PageHost* host, int ctrlId, const QImage* background) override;
    void OnActivate(BOOL isNew) override;
    void FillRows();
    CRowPanel40* List() const { return m_pList; }
    std::string Title() const;

protected:
    // Paging and arrow keys move the list wherever the focus is.
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_nKind = 0, m_nMode = 0;
    long m_nFrom = 0, m_nTo = 0;
    CPicButton* m_pHeader[5] = {};
    CPicButton* m_pTitle = nullptr;
    CRowPanel40* m_pList = nullptr;
    std::vector<DISPENSELOG_REC> m_Records;
};
