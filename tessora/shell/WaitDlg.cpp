#include "tessora/shell/WaitDlg.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/shell/ShellDialogs.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QString T(int n)
{
    return TheApp() ? plat::ToQ(TheApp()->GetText(n)) : QString();
}
} // namespace

CWaitDlg::CWaitDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setModal(false);
    m_pText = new QLabel(this);
    m_pText->setWordWrap(true);
    m_pText->setMinimumWidth(280);
}

void CWaitDlg::InitDialog()
{
    ApplyDialogFont(this);
    m_pText->setText(T(112));
}

void CWaitDlg::SetText(const char* text)
{
    m_pText->setText(plat::ToQ(text ? text : ""));
}

QString CWaitDlg::Text() const
{
    return m_pText->text();
}

CPlainWaitDlg::CPlainWaitDlg(QWidget* parent) : CWaitDlg(parent)
{
    auto* lay = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    lay->addWidget(icon);
    lay->addWidget(m_pText, 1);
    InitDialog();
}

CProgressWaitDlg::CProgressWaitDlg(QWidget* parent) : CWaitDlg(parent)
{
    m_pProgress = new QProgressBar(this);
    m_pProgress->setTextVisible(false);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(m_pText);
    lay->addWidget(m_pProgress);
    InitDialog();
}

void CProgressWaitDlg::SetPos(int position, const char* text)
{
    m_pProgress->setValue(position);
    if (text)
        SetText(text);
}

void CProgressWaitDlg::SetRange(int upper)
{
    m_pProgress->setRange(0, upper);
}

CBusyWaitDlg::CBusyWaitDlg(QWidget* parent) : CProgressWaitDlg(parent)
{
    m_pCentred = new QLabel(this);
    m_pCentred->setAlignment(Qt::AlignCenter);
    m_pCentred->setText(T(210));
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, m_pCentred);
}

CWaitCurve::CWaitCurve(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(240, 120);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
}

void CWaitCurve::SetLockRedraw(bool lock)
{
    m_bLocked = lock;
    if (!lock)
        update();
}

long CWaitCurve::AddLine(COLORREF color, const std::string&)
{
    m_lines.push_back({color, {}});
    return long(m_lines.size()) - 1;
}

long CWaitCurve::AddLinePoint(long line, long x, double y)
{
    if (line < 0 || line >= long(m_lines.size()))
        return -1;
    m_lines[size_t(line)].points.push_back({x, y});
    return long(m_lines[size_t(line)].points.size()) - 1;
}

BOOL CWaitCurve::SetLinePoint(long line, long index, long x, double y)
{
    if (line < 0 || line >= long(m_lines.size()) || index < 0 || index >= long(m_lines[size_t(line)].points.size()))
        return FALSE;
    m_lines[size_t(line)].points[size_t(index)] = {x, y};
    return TRUE;
}

long CWaitCurve::GetLinePointCount(long line) const
{
    return line >= 0 && line < long(m_lines.size()) ? long(m_lines[size_t(line)].points.size()) : 0;
}

double CWaitCurve::PointY(long line, long index) const
{
    return index >= 0 && index < GetLinePointCount(line) ? m_lines[size_t(line)].points[size_t(index)].second : 0.0;
}

void CWaitCurve::paintEvent(QPaintEvent*)
{
    if (m_bLocked)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF area = QRectF(rect()).adjusted(4, 4, -4, -4);
    p.setPen(QColor(160, 160, 160));
    p.drawRect(area);
    long x0 = 380, x1 = 780;
    for (const Line& l : m_lines)
        for (const auto& pt : l.points) {
            x0 = std::min(x0, pt.first);
            x1 = std::max(x1, pt.first);
        }
    for (const Line& l : m_lines) {
        QPainterPath path;
        for (size_t i = 0; i < l.points.size(); ++i) {
            double x = area.left() + area.width() * double(l.points[i].first - x0) / double(std::max(1L, x1 - x0));
            double y = area.bottom() - area.height() * std::clamp(l.points[i].second, 0.0, 100.0) / 100.0;
            if (i == 0)
                path.moveTo(x, y);
            else
                path.lineTo(x, y);
        }
        p.setPen(QPen(QColor(GetRValue(l.color), GetGValue(l.color), GetBValue(l.color)), 2));
        p.drawPath(path);
    }
}

CWaitColor::CWaitColor(const QString& title, QWidget* parent) : QLabel(parent), m_title(title) {}

void CWaitColor::SetRefPoint(double L, double a, double b)
{
    setText(QString("%1  L* %2  a* %3  b* %4").arg(m_title).arg(L, 0, 'f', 2).arg(a, 0, 'f', 2).arg(b, 0, 'f', 2));
}

CMeasureWaitDlg::CMeasureWaitDlg(QWidget* parent) : CBusyWaitDlg(parent)
{
    m_pCurve = new CWaitCurve(this);
    m_pStandard = new CWaitColor("Standard", this);
    m_pSample = new CWaitColor(QString(), this);
    m_pStandard->hide();
    m_pSample->hide();
    auto* lay = static_cast<QVBoxLayout*>(layout());
    lay->addWidget(m_pCurve);
    lay->addWidget(m_pStandard);
    lay->addWidget(m_pSample);
}

// ---- Cancellable wait ----------------------------------------------------

CCancelWaitDlg::CCancelWaitDlg(QWidget* parent) : CWnd(parent, Qt::Dialog)
{
    auto* lay = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    m_pMessage = new QLabel(this);
    m_pMessage->setWordWrap(true);
    row->addWidget(icon);
    row->addWidget(m_pMessage, 1);
    m_pProgress = new QLabel(this);
    m_pCancel = new QPushButton(this);
    lay->addLayout(row);
    lay->addWidget(m_pProgress);
    lay->addWidget(m_pCancel, 0, Qt::AlignRight);
    QObject::connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CCancelWaitDlg::~CCancelWaitDlg()
{
    // The worker must not outlive the window it reports to.
    m_op.Cancel();
    m_op.Join();
}

void CCancelWaitDlg::OnCancel()
{
    m_op.Cancel();
}

QString CCancelWaitDlg::ProgressText() const
{
    return m_pProgress->text();
}

int CCancelWaitDlg::DoModal()
{
    return plat::DoModal(
        "CCancelWaitDlg", [this] { return RunDialog(); }, parentWidget());
}

int CCancelWaitDlg::RunDialog()
{
    m_pMessage->setText(T(456));
    m_pCancel->setText(T(9));
    ApplyDialogFont(this);
    m_bDone = false;
    setWindowModality(Qt::ApplicationModal);
    show();
    m_op.Start(m_proc, m_value1, m_value2, this);
    try {
        plat::RunMessageLoop([this] { return m_bDone; });
    } catch (...) {
        hide();
        m_op.Cancel();
        m_op.Join();
        throw;
    }
    hide();
    if (!m_bDone)
        m_op.Cancel(); // the program is ending
    // The worker has posted its result; let it finish before we return.
    m_op.Join();
    return m_nResult;
}

LRESULT CCancelWaitDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_OPERATION_DONE) {
        m_nResult = int(wParam);
        m_bDone = true;
        return 0;
    }
    if (msg == WM_OPERATION_TEXT) {
        m_pProgress->setText(plat::ToQ(m_op.TakeProgressText()));
        return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

void CCancelWaitDlg::closeEvent(QCloseEvent* e)
{
    // Closing asks the worker to stop; the dialog ends with its result.
    e->ignore();
    OnCancel();
}
