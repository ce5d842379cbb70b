#include "matchcalc/FormFirstImitCalculation.h"

#include <QHeaderView>
#include <QProgressBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QTreeWidget* MakeList(QWidget* parent, const QStringList& titles, const QList<int>& widths, int rightFrom)
{
    auto* lv = new QTreeWidget(parent);
    lv->setRootIsDecorated(false);
    lv->setHeaderLabels(titles);
    for (int c = 0; c < titles.size(); ++c) {
        lv->setColumnWidth(c, widths[c]);
        if (c >= rightFrom)
            lv->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    return lv;
}

} // namespace

FormFirstImitCalculation::FormFirstImitCalculation()
{
    setObjectName("ID_FormFirstImitCalculation");
    auto* layout = new QVBoxLayout(this);
    lv_Classifica = MakeList(this, {"progr.", "Delta E", "Met."}, {60, 60, 80}, 1);
    lv_Formula = MakeList(this, {"Colorant", "peso", "volume", "192"}, {200, 110, 110, 120}, 1);
    Progress = new QProgressBar(this);
    layout->addWidget(lv_Classifica);
    layout->addWidget(lv_Formula);
    layout->addWidget(Progress);
}

FormFirstImitCalculation::~FormFirstImitCalculation() = default;

int FormFirstImitCalculation::Creating(QWidget* /*parent*/, TSCalRic* pack, sProdotto* product, std::int16_t limitFlag)
{
    Pack = pack;
    Product = product;
    LimitsMode = limitFlag;
    int r = RunHidden([this] { FormFirstImitCalculation_Create(); });
    FormFirstImitCalculation_Destroy();
    return r;
}

void FormFirstImitCalculation::FormFirstImitCalculation_Create()
{
    lv_Classifica->clear();
    lv_Formula->clear();
    Progress->reset();
    // The search over the colorant combinations is not part of this
    // program yet: the job ends without a formula.
    PostUser(1);
}

void FormFirstImitCalculation::FormFirstImitCalculation_Destroy() {}

void FormFirstImitCalculation::PostUser(int n)
{
    QMetaObject::invokeMethod(
        this, [this, n] { FormFirstImitCalculation_User(n); }, Qt::QueuedConnection);
}

bool FormFirstImitCalculation::FormFirstImitCalculation_User(int n)
{
    if (n == 1)
        Dismiss(0);
    else if (n == 2)
        Dismiss(1);
    else
        return false;
    return true;
}
