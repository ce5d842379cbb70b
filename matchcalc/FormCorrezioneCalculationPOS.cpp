#include "matchcalc/FormCorrezioneCalculationPOS.h"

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
    TipoOutput = 0;
    if (auto v = mc::ReadParameter("getinfo.dat", "TipoOutput"))
        TipoOutput = std::int32_t(mc::ParseLong(*v));
    PaintProdotti db;
    if (db.OpenGruppi()) {
        db.GetGruppi(&LocProd, CalRic->GroupIndex, CalRic->ProductIndex);
        db.CloseGruppi();
    }
    CalcoloDellaCorrezione();
    Dismiss(0);
}

void FormCorrezioneCalculationPOS::CalcoloDellaCorrezione()
{
    // The correction engine's run and formula.dat come with the batch
    // correction itself; until then the job ends without a formula.
}
