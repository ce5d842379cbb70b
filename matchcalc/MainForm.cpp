/*
 * Runs one calculation job on a worker thread while the Qt forms stay on the thread that owns this
 * window. MainForm_Create starts the worker only after the job's start-up succeeds; the worker
 * then calls back through the CalcForms overrides, which carry each calculation over to the
 * window's thread and wait for it to finish. A caught exception ends in PostUserEvent, whose
 * queued call reaches MainForm_User and quits the application.
 */
#include "matchcalc/MainForm.h"

#include "matchcalc/FormCorrezioneCalculationPOS.h"
#include "matchcalc/FormFirstImitCalculation.h"
#include "matchcalc/JobFiles.h"
#include "platform/prompt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QThread>

#include <iostream>
#include <new>

MainForm::MainForm()
    : job_(*this), FirstImitForm(std::make_unique<FormFirstImitCalculation>()),
      CorrezioneForm(std::make_unique<FormCorrezioneCalculationPOS>())
{
    setWindowState(Qt::WindowMinimized);
    setVisible(false);
}

MainForm::~MainForm()
{
    // The worker uses job_ and both forms, so it has to finish before they are destroyed;
    // destroying a thread that is still joinable would also terminate the process.
    WaitWorker();
}

bool MainForm::Interactive()
{
    const QString p = QGuiApplication::platformName();
    return p != "offscreen" && p != "minimal";
}

bool MainForm::MainForm_Create()
{
    setWindowState(Qt::WindowMinimized);
    setVisible(false);
    if (!job_.StartUp())
        return false;
    WorkerThread = std::thread([this] { CalcoloPrimaImitazione(); });
    return true;
}

void MainForm::CalcoloPrimaImitazione()
{
    // Whatever happens, the job ends with user event 1, so the program
    // never stays behind without a window.
    try {
        job_.CalcoloPrimaImitazione();
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler must come first or error code 11
        // would never be written.
        mc::WriteErrorCode(11);
        Note("Not enough memory to run the job");
        PostUserEvent(1);
    } catch (const std::exception& e) {
        Note(std::string("The job stopped: ") + e.what());
        PostUserEvent(1);
    }
}

bool MainForm::MainForm_User(int n)
{
    if (n != 1)
        return false;
    QApplication::quit();
    return true;
}

void MainForm::WaitWorker()
{
    // Not joinable when the worker was never started or has already been joined, so repeated calls
    // do nothing.
    if (WorkerThread.joinable())
        WorkerThread.join();
}

int MainForm::RunFirstImitCalculation(TSCalRic* pack, sProdotto* product, std::int16_t limitFlag)
{
    int result = 0;
    // A blocking queued call to one's own thread would deadlock, hence the direct call there. Both
    // kinds return only after the lambda has run, which is what allows it to capture the local
    // result by reference.
    QMetaObject::invokeMethod(
        this, [&] { result = FirstImitForm->Creating(this, pack, product, limitFlag); },
        QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
    return result;
}

void MainForm::RunCorrezioneCalculation(TSCalRic* pack, std::int32_t foldedSlot, double batchVolume)
{
    QMetaObject::invokeMethod(
        this, [&] { CorrezioneForm->Creating(this, 0, pack, foldedSlot, batchVolume); },
        QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
}

void MainForm::PostUserEvent(int n)
{
    // Queued even on the window's own thread, so the lambda runs after this function has returned
    // and must hold n by value.
    QMetaObject::invokeMethod(
        this, [this, n] { MainForm_User(n); }, Qt::QueuedConnection);
}

void MainForm::Message(const std::string& text, const std::string& caption)
{
    // Always on standard error, so a run without a display leaves a trace;
    // a box only where someone can answer it.
    std::cerr << "MatchCalc: " << caption << ": " << text << std::endl;
    if (Interactive())
        plat::MessageBox(text, caption, MB_OK | MB_ICONERROR);
}

void MainForm::Note(const std::string& text)
{
    std::cerr << "MatchCalc: " << text << std::endl;
}
