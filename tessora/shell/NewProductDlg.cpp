/*
 * Fills a form from a NewProductValues that the caller owns and writes the fields back only when
 * OK passes its checks. The constructor builds the widgets, offers the categories, trademarks and
 * colour groups known to the application, and preselects the given system. From then on
 * OnSystemChanged keeps the OK button in step with the list, and accept validates and stores. The
 * dialog holds the values by reference, so they must outlive it. Strings are Windows-1252 outside
 * the widgets and Unicode inside, so each one is converted on its way in and out.
 */
#include "tessora/shell/NewProductDlg.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <set>

namespace {
// The fallback serves both when there is no application object and when the application returns an
// empty text. It takes the same conversion, so it has to be Windows-1252 too.
QString Text(int n, const char* fallback)
{
    CTessoraApp* app = TheApp();
    const std::string t = app ? app->GetText(n) : std::string();
    return QString::fromStdString(plat::Cp1252ToUtf8(t.empty() ? std::string(fallback) : t));
}
QString FromCp(const std::string& s)
{
    return QString::fromStdString(plat::Cp1252ToUtf8(s));
}
std::string ToCp(const QString& s)
{
    return plat::Utf8ToCp1252(s.toStdString());
}
} // namespace

CNewProductDlg::CNewProductDlg(NewProductValues& values, QWidget* parent) : QDialog(parent), m_values(values)
{
    setObjectName("171");
    setWindowTitle(Text(386, "New product"));
    auto* grid = new QGridLayout(this);
    auto label = [&](int id, int text, const char* fallback, int row) {
        auto* l = new QLabel(Text(text, fallback), this);
        l->setObjectName(QString::number(id));
        grid->addWidget(l, row, 0);
    };
    label(1010, 64, "Code", 0);
    m_pCode = new QLineEdit(FromCp(values.code), this);
    m_pCode->setObjectName("1004");
    grid->addWidget(m_pCode, 0, 1);
    label(1011, 91, "Description", 1);
    m_pDescr = new QLineEdit(FromCp(values.description), this);
    m_pDescr->setObjectName("1005");
    grid->addWidget(m_pDescr, 1, 1);
    label(1012, 387, "Category", 2);
    m_pCategory = new QComboBox(this);
    m_pCategory->setObjectName("1077");
    // Editable, so a category that no product uses yet can be typed in.
    m_pCategory->setEditable(true);
    grid->addWidget(m_pCategory, 2, 1);
    label(1013, 388, "Trademark", 3);
    m_pTrademark = new QComboBox(this);
    m_pTrademark->setObjectName("1078");
    m_pTrademark->setEditable(true);
    grid->addWidget(m_pTrademark, 3, 1);
    auto* box = new QGroupBox(Text(389, "Colorant system"), this);
    box->setObjectName("1014");
    auto* boxLayout = new QVBoxLayout(box);
    m_pSystems = new QListWidget(box);
    m_pSystems->setObjectName("1070");
    boxLayout->addWidget(m_pSystems);
    grid->addWidget(box, 4, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    m_pOk = new QPushButton(Text(94, "OK"), this);
    m_pOk->setObjectName("1");
    m_pOk->setDefault(true);
    auto* skip = new QPushButton(Text(390, "Do not insert"), this);
    skip->setObjectName("2");
    auto* end = new QPushButton(Text(391, "End the import"), this);
    end->setObjectName("3");
    buttons->addWidget(m_pOk);
    buttons->addWidget(skip);
    buttons->addWidget(end);
    grid->addLayout(buttons, 5, 0, 1, 2);
    connect(m_pOk, &QPushButton::clicked, this, &CNewProductDlg::accept);
    // These two buttons end the dialog without passing through accept: no field is checked and
    // m_values stays as the caller gave it.
    connect(skip, &QPushButton::clicked, this, [this] { done(2); });
    connect(end, &QPushButton::clicked, this, [this] { done(3); });

    // Categories and trademarks the product list already uses.
    std::set<std::string> categories, trademarks;
    if (CTessoraApp* app = TheApp()) {
        for (int i = 0; i < app->GetProductCount(); ++i) {
            const CProductRec* p = app->GetProduct(i);
            if (!p->m_strCategory.empty())
                categories.insert(p->m_strCategory);
            if (!p->m_strTrademark.empty())
                trademarks.insert(p->m_strTrademark);
        }
        // Every colour group that has colorants; the item keeps its number.
        for (int g = 0; g < 100; ++g) {
            if (app->CountColorantsOfGroup(g) <= 0)
                continue;
            char line[160];
            // Single-digit groups are padded to two places, so group 5 starts with " 5". A long
            // name is cut to fit the buffer, at 159 characters in all.
            std::snprintf(line, sizeof line, "%2d  %s", g, app->GetColorGroupName(g).c_str());
            auto* item = new QListWidgetItem(FromCp(line), m_pSystems);
            item->setData(Qt::UserRole, g);
        }
    }
    // The sets give each name once and in sorted order, however many products share it.
    for (const std::string& c : categories)
        m_pCategory->addItem(FromCp(c));
    for (const std::string& t : trademarks)
        m_pTrademark->addItem(FromCp(t));
    // The texts are set after the items are added, because the first item added to an empty combo
    // box becomes the current one and would show in place of the product's own value.
    m_pCategory->setCurrentText(FromCp(values.category));
    m_pTrademark->setCurrentText(FromCp(values.trademark));
    // Rows and group numbers differ as soon as a group is skipped: with groups 0, 3 and 7 listed,
    // system 3 selects row 1. A system that is not listed leaves the first row selected.
    int row = 0;
    for (int i = 0; i < m_pSystems->count(); ++i)
        if (m_pSystems->item(i)->data(Qt::UserRole).toInt() == values.system)
            row = i;
    if (m_pSystems->count() > 0)
        m_pSystems->setCurrentRow(row);
    // The signal is connected after the first selection, so the direct call below sets the OK
    // button for the opening state. That also covers an empty list, where no selection signal
    // would come.
    connect(m_pSystems, &QListWidget::itemSelectionChanged, this, &CNewProductDlg::OnSystemChanged);
    m_pSystems->setFocus();
    OnSystemChanged();
}

void CNewProductDlg::OnSystemChanged()
{
    m_pOk->setEnabled(!m_pSystems->selectedItems().isEmpty());
}

// All checks come before the first write, so a refused OK leaves m_values unchanged and the dialog
// open, with the focus on the text field that needs filling.
void CNewProductDlg::accept()
{
    QList<QListWidgetItem*> chosen = m_pSystems->selectedItems();
    // An item can be current without being selected; it then counts as the choice.
    if (m_pSystems->currentItem() && chosen.isEmpty())
        chosen.push_back(m_pSystems->currentItem());
    if (chosen.isEmpty()) {
        plat::Beep();
        return;
    }
    if (m_pCode->text().trimmed().isEmpty()) {
        plat::Beep();
        m_pCode->setFocus();
        return;
    }
    if (m_pDescr->text().trimmed().isEmpty()) {
        plat::Beep();
        m_pDescr->setFocus();
        return;
    }
    // The code is stored without its outer spaces. The description is trimmed only for the check
    // and is stored as typed.
    m_values.code = ToCp(m_pCode->text().trimmed());
    m_values.description = ToCp(m_pDescr->text());
    m_values.category = ToCp(m_pCategory->currentText());
    m_values.trademark = ToCp(m_pTrademark->currentText());
    // The group number comes from the item's data, not from its row. The list cannot be empty
    // here, since that case returned above.
    m_values.system = chosen.front()->data(Qt::UserRole).toInt();
    done(1);
}
