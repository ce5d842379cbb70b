// What a worker shows on its wizard page: the progress bar, and the relay
// that carries the worker's reports to the page's own thread.
#pragma once

#include "setup/StepContext.h"

#include <QWidget>

#include <functional>
#include <string>

class QLabel;

// A progress bar that prints its percentage.
class CTextProgressCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CTextProgressCtrl(QWidget* parent = nullptr);
    void SetRange(int lower, int upper);
    int SetPos(int pos);
    int OffsetPos(int delta);
    int Pos() const { return m_Pos; }
    QString Text() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_Lower = 0, m_Upper = 100, m_Pos = 0;
};

// The page a worker reports to: each call is queued to the page's thread;
// the end of the work goes to `done` there, a step's look to `stepLook`.
class CPageRelay : public ISetupPage {
public:
    CPageRelay(QWidget* page, QLabel* status, CTextProgressCtrl* progress, std::function<void(bool)> done,
               std::function<void(int, bool)> stepLook);
    void SetStatus(const std::string& text) override;
    void ShowStatus(bool show) override;
    void ShowProgress(bool show) override;
    void SetRange(int lower, int upper) override;
    void SetPos(int pos) override;
    void OffsetPos(int delta) override;
    void SetStepLook(int step, bool running) override;
    void* Window() override { return m_Page; }
    void PostDone(bool success) override;

private:
    QWidget* m_Page;
    QLabel* m_Status;
    CTextProgressCtrl* m_Progress;
    std::function<void(bool)> m_Done;
    std::function<void(int, bool)> m_StepLook;
};
