// The terminal's main window: opens and closes the port, shows what the
// device sends, sends what the technician types, and keeps the port
// settings per user.
#pragma once

#include "tools/linktool/CommControl.h"

#include <QMainWindow>

#include <string>

class CommTextBox;
class QAction;
class QLabel;

class frmMain : public QMainWindow {
public:
    static constexpr const char* kTitle = "Olvaro Serial Communication";
    static constexpr const char* kSection = "Properties";

    explicit frmMain(QWidget* parent = nullptr);

    // Reads the stored settings into the control (window load).
    void Form_Load();

    CommControl& comControl() { return m_comm; }
    CommTextBox* txtComm() const { return m_text; }
    QString StatusText() const;
    QString InfoText() const;

    // What the Enter key sends: CR, or CR LF.
    std::string EnterSequence = "\r";

    void AppendReceived(const QString& text);
    // The key handling: the text the box takes for a typed key's text.
    QString OnKeyText(const QString& text);
    void OnComm();
    void TogglePort();
    void UpdatePortMenus();
    void PrintText();

    QAction* mnuPrint = nullptr;
    QAction* mnuQuit = nullptr;
    QAction* mnuUCase = nullptr;
    QAction* mnuLCase = nullptr;
    QAction* mnuClear = nullptr;
    QAction* mnuOpenPort = nullptr;
    QAction* mnuClosePort = nullptr;
    QAction* mnuProp = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void ShowProperties();
    void Layout();

    CommControl m_comm;
    CommTextBox* m_text = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_info = nullptr;
};
