// The about box of a control: caption, the control's icon, the version
// line and an OK button.
#pragma once

#include <QDialog>

class QLabel;

namespace ctl {

class CAboutDlg : public QDialog {
public:
    CAboutDlg(const QString& caption, const QString& version, QWidget* parent = nullptr);
    QString VersionLine() const;

private:
    QLabel* m_version;
};

} // namespace ctl
