/*
 * Lets the user pick one of several documents from a list. The constructor lays out fixed-size
 * widgets, connects the buttons and a double click, then fills in texts and rows; the caller runs
 * the dialog and asks for the chosen item afterwards. Rows are plain pointers into the caller's
 * vector, which must outlive the dialog and the result.
 */
#include "tools/filelaunch/DocChooserDlg.h"

#include "tools/filelaunch/DocOpenerApp.h"
#include "tools/filelaunch/SortListCtrl.h"

#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

namespace {

// Dialog units of the layout (an 8-point dialog font) in pixels.
int X(int du)
{
    // Integer division drops the fraction: X(7) is 10 pixels, X(300) is 450.
    return du * 3 / 2;
}
int Y(int du)
{
    return du * 13 / 8;
}

} // namespace

CDocChooserDlg::CDocChooserDlg(const std::vector<std::unique_ptr<CDocItem>>& docs, QWidget* parent) : QDialog(parent)
{
    setObjectName("CDocChooserDlg");
    setFixedSize(X(300), Y(200));
    m_list = new CSortListCtrl(this);
    m_list->setObjectName("list");
    m_list->setGeometry(X(7), Y(7), X(286), Y(165));
    m_ok = new QPushButton(this);
    m_ok->setObjectName("ok");
    m_ok->setGeometry(X(243), Y(179), X(50), Y(14));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName("cancel");
    m_cancel->setGeometry(X(7), Y(179), X(50), Y(14));
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnOK(); });
    OnInitDialog(docs);
}

void CDocChooserDlg::OnInitDialog(const std::vector<std::unique_ptr<CDocItem>>& docs)
{
    setWindowTitle(CDocOpenerApp::LoadLangString(1));
    m_cancel->setText(CDocOpenerApp::LoadLangString(2));
    m_ok->setText(CDocOpenerApp::LoadLangString(3));
    m_list->setHeaderLabels(
        {CDocOpenerApp::LoadLangString(5), CDocOpenerApp::LoadLangString(6), CDocOpenerApp::LoadLangString(7)});
    int width = m_list->viewport()->width() > 0 ? m_list->width() - 2 * m_list->frameWidth() : m_list->width();
    // Room for a vertical scroll bar comes off first, and the shares add up to 0.99, so the
    // columns fit side by side.
    width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_list->setColumnWidth(0, int(width * 0.49));
    m_list->setColumnWidth(1, int(width * 0.30));
    m_list->setColumnWidth(2, int(width * 0.20));
    std::vector<const CDocItem*> rows;
    for (const auto& d : docs)
        rows.push_back(d.get());
    m_list->SetDocuments(rows);
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    else
        m_ok->setEnabled(false);
}

const CDocItem* CDocChooserDlg::Chosen() const
{
    // After Cancel m_chosen is still null and the selected row is returned, so callers must check
    // that the dialog was accepted.
    return m_chosen ? m_chosen : m_list->SelectedDocument();
}

void CDocChooserDlg::OnOK()
{
    m_chosen = m_list->SelectedDocument();
    accept();
}
