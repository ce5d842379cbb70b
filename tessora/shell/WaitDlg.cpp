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

CMeasureWaitDlg::CMeasureWaitDlg(QWidget* parent) : CBusyWaitDlg(parent)
{
    auto* lay = static_cast<QVBoxLayout*>(layout());
    m_pCurve = new COvCurveView(this);
    if (m_pCurve->Create(this, QRect(0, 0, 300, 180), 1071)) {
        m_pCurve->SetBackColor(0x8000000F); // the button face
        m_pCurve->Widget()->setMinimumSize(240, 140);
        lay->addWidget(m_pCurve->Widget());
    }
    auto* colours = new QHBoxLayout;
    m_pStandard = new CovDeltaGauge(this);
    m_pSample = new CovDeltaGauge(this);
    int id = 1075;
    for (CovDeltaGauge* g : {m_pStandard, m_pSample}) {
        if (g->Create(this, QRect(0, 0, 60, 40), id++)) {
            g->SetRenderMode(1);
            g->SetRenderType(2);
            g->Widget()->setMinimumSize(60, 40);
            g->Widget()->hide();
            colours->addWidget(g->Widget());
        }
    }
    lay->addLayout(colours);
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
