// The batch correction form: computes the correction in its create handler
// on the UI thread, lists the result and closes; never shown.
#pragma once

#include "matchcalc/HiddenForm.h"
#include "matchcalc/JobDriver.h"

#include <cstdint>

class QTreeWidget;

class FormCorrezioneCalculationPOS : public HiddenForm {
    Q_OBJECT
public:
    FormCorrezioneCalculationPOS();
    ~FormCorrezioneCalculationPOS() override;

    void Creating(QWidget* parent, std::int32_t unused, TSCalRic* pack, std::int32_t foldedSlot, double batchVolume);

    QTreeWidget* lv_Formula = nullptr;
    TSCalRic* CalRic = nullptr;
    std::int32_t FoldedSlot = -1;
    double BatchVolume = 0.0;
    std::int32_t TipoOutput = 0;

private:
    void FormCorrezioneCalculationPOS_Create();
    void CalcoloDellaCorrezione();

    PaintGlobalStatus SStatus;
    sProdotto LocProd;
};
