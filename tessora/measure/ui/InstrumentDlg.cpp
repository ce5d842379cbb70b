/*
 * Shows the instrument table as a list in which row i is table entry i, so a row number is all
 * that passes between the two. The constructor selects the row of the stored key, or none if the
 * table lacks it. accept turns the selected row back into a key, keeps it for the caller and
 * writes it.
 */
#include "tessora/measure/ui/InstrumentDlg.h"

#include "tessora/core/ProfileValues.h"
#include "tessora/measure/SpectreTable.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

CInstrumentDlg::CInstrumentDlg(QWidget* parent, std::string iniFile) : QDialog(parent), m_strIni(std::move(iniFile))
{
    // The instruments' names are the makers' own; the title needs no text.
    setWindowTitle("Spectrophotometer");
    auto* layout = new QVBoxLayout(this);
    m_pList = new QListWidget(this);
    m_pList->setObjectName("1000");
    const std::string key = GetProfileString("Options", "Instrument", "NONE", m_strIni);
    for (int i = 0; i < kSpectreTableSize; ++i) {
        m_pList->addItem(QString::fromUtf8(kSpectreTable[i].name));
        if (key == kSpectreTable[i].key)
            Select(i);
    }
    layout->addWidget(m_pList);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so OK and a double click both reach the override below and store the key.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(360, 300);
}

void CInstrumentDlg::Select(int row)
{
    m_pList->setCurrentRow(row);
    if (row < 0)
        m_pList->clearSelection();
}

int CInstrumentDlg::Selected() const
{
    // The selection is read, not the current row, so Select(-1) has to clear it.
    const auto items = m_pList->selectedItems();
    return items.isEmpty() ? -1 : m_pList->row(items.front());
}

void CInstrumentDlg::accept()
{
    const int row = Selected();
    m_strKey = row >= 0 && row < kSpectreTableSize ? kSpectreTable[row].key : "NONE";
    WriteProfileString("Options", "Instrument", m_strKey.c_str(), m_strIni);
    QDialog::accept();
}
