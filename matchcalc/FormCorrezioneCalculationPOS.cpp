/*
 * Computes a batch correction and lists it without showing a window. Creating stores the job in
 * members and RunHidden calls the create handler, which sets up the columns, runs BatchCorrection
 * on the calling thread and copies its rows into the list. Because the work is finished before the
 * handler returns, the form dismisses itself there and no event loop is entered.
 */
#include "matchcalc/FormCorrezioneCalculationPOS.h"

#include "matchcalc/BatchCorrection.h"
#include "matchcalc/JobFiles.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

FormCorrezioneCalculationPOS::FormCorrezioneCalculationPOS()
{
    setObjectName("ID_FormCorrezioneCalculationPOS");
    setWindowTitle("Correzione nel Punto Vendita");
    auto* layout = new QVBoxLayout(this);
    lv_Formula = new QTreeWidget(this);
    lv_Formula->setRootIsDecorated(false);
    layout->addWidget(lv_Formula);
}

FormCorrezioneCalculationPOS::~FormCorrezioneCalculationPOS() = default;

void FormCorrezioneCalculationPOS::Creating(QWidget* /*parent*/, std::int32_t /*unused*/, TSCalRic* pack,
                                            std::int32_t foldedSlot, double batchVolume)
{
    CalRic = pack;
    FoldedSlot = foldedSlot;
    BatchVolume = batchVolume;
    RunHidden([this] { FormCorrezioneCalculationPOS_Create(); });
}

void FormCorrezioneCalculationPOS::FormCorrezioneCalculationPOS_Create()
{
    setWindowTitle("DARVEST-Motore di calcolo");
    PaintStatus ps;
    if (!ps.GetPaintStatus(&SStatus))
        SStatus = PaintGlobalStatus{};
    // A unit index outside 0 to 2 counts as 1. The shift gives the unit for the column titles: 0
    // makes 96, 1 makes 192, 2 makes 384.
    const int u = SStatus.UnitIndex >= 0 && SStatus.UnitIndex <= 2 ? SStatus.UnitIndex : 1;
    const QString units = QString::number(96 << u);
    const QStringList titles = {"Colorants",  "Batch " + units,       "Add. (gr.)",
                                "Add. (ml.)", "Add. (" + units + ")", "Rif. (gr.)",
                                "Rif. (ml.)", "Rif. (" + units + ")"};
    const int widths[] = {182, 100, 80, 80, 85, 75, 75, 85};
    lv_Formula->clear();
    lv_Formula->setHeaderLabels(titles);
    for (int c = 0; c < titles.size(); ++c) {
        lv_Formula->setColumnWidth(c, widths[c]);
        if (c > 0)
            lv_Formula->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    CalcoloDellaCorrezione();
    // Sets closed_ while RunHidden is still in the create handler, so it skips its loop, which
    // nothing would end.
    Dismiss(0);
}

void FormCorrezioneCalculationPOS::CalcoloDellaCorrezione()
{
    BatchCorrection correction(CalRic, FoldedSlot, BatchVolume);
    setCursor(Qt::WaitCursor);
    correction.Run();
    unsetCursor();
    // The correction object is local, so what outlives this call is copied out.
    TipoOutput = correction.TipoOutput;
    LocProd = correction.LocProd;
    for (const auto& r : correction.Rows) {
        QStringList row;
        for (const std::string& t : r)
            row << QString::fromStdString(t);
        auto* item = new QTreeWidgetItem(row);
        for (int c = 1; c < 8; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        lv_Formula->addTopLevelItem(item);
    }
}
