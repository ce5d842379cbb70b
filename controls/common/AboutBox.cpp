/*
 * Builds the whole dialog in its constructor from child widgets and layouts, and keeps the version
 * label so that its text can be read back later.
 */
#include "controls/common/AboutBox.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace ctl {

CAboutDlg::CAboutDlg(const QString& caption, const QString& version, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(caption);
    // The control's icon: a small chart drawn here.
    QPixmap icon(32, 32);
    icon.fill(Qt::white);
    {
        // The painter has its own block so that it ends before the label takes the pixmap, which
        // must not be copied while it is being painted.
        QPainter p(&icon);
        p.setPen(Qt::black);
        p.drawRect(0, 0, 31, 31);
        p.setPen(QPen(Qt::darkBlue, 2));
        p.drawLine(4, 26, 12, 14);
        p.drawLine(12, 14, 20, 18);
        p.drawLine(20, 18, 28, 6);
    }
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(icon);
    m_version = new QLabel(version, this);
    // Plain text, so a version string with angle brackets is not laid out as rich text.
    m_version->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout;
    row->addWidget(iconLabel);
    row->addWidget(m_version, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

QString CAboutDlg::VersionLine() const
{
    return m_version->text();
}

} // namespace ctl
