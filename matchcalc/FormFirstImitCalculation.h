// The first-match form: runs the search on its own thread and holds the
// ranking list and the formula list; never shown.
#pragma once

#include "matchcalc/HiddenForm.h"
#include "matchcalc/JobDriver.h"

#include <cstdint>
#include <memory>
#include <thread>

class FirstMatch;
class FirstMatchObserver;
class QProgressBar;
class QTreeWidget;

class FormFirstImitCalculation : public HiddenForm {
    Q_OBJECT
public:
    FormFirstImitCalculation();
    ~FormFirstImitCalculation() override;

    // Runs the form modally for the job; returns its return value (0 when
    // no valid formula was found).
    int Creating(QWidget* parent, TSCalRic* pack, sProdotto* product, std::int16_t limitFlag);

    // User event 1 closes the form with 0, 2 with 1; safe from any thread.
    void PostUser(int n);
    bool FormFirstImitCalculation_User(int n);

    QTreeWidget* lv_Classifica = nullptr;
    QTreeWidget* lv_Formula = nullptr;
    QProgressBar* Progress = nullptr;

    TSCalRic* Pack = nullptr;
    sProdotto* Product = nullptr;
    std::int16_t LimitsMode = 1;

private:
    void FormFirstImitCalculation_Create();
    void FormFirstImitCalculation_Destroy();

    // The search and its thread (the form's Worker).
    std::unique_ptr<FirstMatchObserver> observer_;
    std::unique_ptr<FirstMatch> search_;
    std::thread Worker;
};
