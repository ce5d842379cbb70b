// The calculator's main form: never shown. It reads the folders at start,
// runs the job worker and ends the program when the worker posts user
// event 1. It hands the calculation forms to the worker on the UI thread.
#pragma once

#include "matchcalc/JobDriver.h"

#include <QWidget>

#include <memory>
#include <thread>

class FormFirstImitCalculation;
class FormCorrezioneCalculationPOS;

class MainForm : public QWidget, public CalcForms {
    Q_OBJECT
public:
    MainForm();
    ~MainForm() override;

    // False when the folders are missing from config.dat: the program ends.
    bool MainForm_Create();
    // User event 1 dismisses the form (the program ends); others do nothing.
    bool MainForm_User(int n);
    void WaitWorker();

    // CalcForms, called from the worker.
    int RunFirstImitCalculation(TSCalRic* pack, sProdotto* product, std::int16_t limitFlag) override;
    void RunCorrezioneCalculation(TSCalRic* pack, std::int32_t foldedSlot, double batchVolume) override;
    void PostUserEvent(int n) override;
    void Message(const std::string& text, const std::string& caption) override;
    void Note(const std::string& text) override;

    static bool Interactive();

private:
    void CalcoloPrimaImitazione();

    MatchJob job_;
    std::unique_ptr<FormFirstImitCalculation> FirstImitForm;
    std::unique_ptr<FormCorrezioneCalculationPOS> CorrezioneForm;
    std::thread WorkerThread;
};
