/*
 * Runs the first-match search on a worker thread while a hidden modal form waits for it. Creating
 * enters RunHidden, whose create handler builds the observer and the search and starts Worker. The
 * observer turns each report into a queued call, so the widgets change on the form's thread only.
 * The search's return value comes back the same way as a user event, which dismisses the form, and
 * then the thread is joined and the search dropped.
 */
#include "matchcalc/FormFirstImitCalculation.h"

#include "matchcalc/FirstMatch.h"

#include <QHeaderView>
#include <QProgressBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// `widths` is indexed by title, so it needs at least as many entries; titles from column
// `rightFrom` on are right-aligned.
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

// Hands what the search reports to the form's thread.
class FormObserver : public FirstMatchObserver {
public:
    explicit FormObserver(FormFirstImitCalculation* form) : form_(form) {}
    void RowInserted(int pos, const std::array<std::string, 3>& texts) override
    {
        // The texts are converted and captured by value, because the lambda runs after this call
        // has returned.
        QStringList row;
        for (const std::string& t : texts)
            row << QString::fromStdString(t);
        QMetaObject::invokeMethod(
            form_,
            [form = form_, pos, row] {
                auto* item = new QTreeWidgetItem(row);
                for (int c = 1; c < 3; ++c)
                    item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
                // Queued calls run in the order they were posted, so the rows that `pos` counts on
                // are already in the list.
                form->lv_Classifica->insertTopLevelItem(pos, item);
            },
            Qt::QueuedConnection);
    }
    void Tested(long tested, long total) override
    {
        QMetaObject::invokeMethod(
            form_,
            [form = form_, tested, total] {
                form->Progress->setRange(0, int(total));
                form->Progress->setValue(int(tested));
            },
            Qt::QueuedConnection);
    }
    void FormulaListed(const std::vector<std::array<std::string, 4>>& rows) override
    {
        QList<QStringList> list;
        for (const auto& r : rows)
            list << QStringList{QString::fromStdString(r[0]), QString::fromStdString(r[1]),
                                QString::fromStdString(r[2]), QString::fromStdString(r[3])};
        QMetaObject::invokeMethod(
            form_,
            [form = form_, list] {
                form->lv_Formula->clear();
                for (const QStringList& r : list)
                    form->lv_Formula->addTopLevelItem(new QTreeWidgetItem(r));
            },
            Qt::QueuedConnection);
    }

private:
    FormFirstImitCalculation* form_;
};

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

FormFirstImitCalculation::~FormFirstImitCalculation()
{
    FormFirstImitCalculation_Destroy();
}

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
    setWindowTitle("KALVIUM-Motore di calcolo");
    // The search keeps a plain pointer to the observer, so the observer is made first.
    observer_ = std::make_unique<FormObserver>(this);
    search_ = std::make_unique<FirstMatch>(Pack, Product, LimitsMode, observer_.get());
    // A colour file that cannot be read now gives no formula.
    if (!search_->Create()) {
        // The loop of RunHidden has not started yet; the event stays queued until it runs and then
        // closes the form with 0.
        PostUser(1);
        return;
    }
    Worker = std::thread([this] { PostUser(search_->CalcoloRicettaPOS()); });
}

void FormFirstImitCalculation::FormFirstImitCalculation_Destroy()
{
    // Joined before the reset, since the worker runs inside search_. Creating and the destructor
    // both come through here; the second time there is nothing to join.
    if (Worker.joinable())
        Worker.join();
    search_.reset();
}

void FormFirstImitCalculation::PostUser(int n)
{
    QMetaObject::invokeMethod(
        this, [this, n] { FormFirstImitCalculation_User(n); }, Qt::QueuedConnection);
}

bool FormFirstImitCalculation::FormFirstImitCalculation_User(int n)
{
    // Any other number leaves the form open.
    if (n == 1)
        Dismiss(0);
    else if (n == 2)
        Dismiss(1);
    else
        return false;
    return true;
}
