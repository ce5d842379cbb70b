// Dialog 145: asks before the dispenser is initialised and answers OK by
// itself after ten seconds.
#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;

class CInitCountdownDlg : public QDialog {
public:
    explicit CInitCountdownDlg(QWidget* parent = nullptr);
    // One tick of timer 666.
    void OnTick();
    int Remaining() const { return m_nLeft; }
    QString CountText() const;

private:
    QTimer m_timer;
    QLabel* m_pCount; // 1011
    int m_nLeft = 10;
};
