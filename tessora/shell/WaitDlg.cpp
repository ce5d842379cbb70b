/*
 * Shows the user that work is going on, in modeless windows and in one modal window that can be
 * cancelled. The modeless ones share a text label made by CWaitDlg; each derived constructor lays
 * it out and callers drive it through SetText, SetPos and SetRange. CCancelWaitDlg instead starts
 * a worker and runs a message loop until the worker posts its result. Cancelling only asks the
 * worker to stop, so the window stays until that result arrives or the loop ends otherwise.
 */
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

// The label is made here but placed in no layout; each derived class has to add it to its own.
CWaitDlg::CWaitDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setModal(false);
    m_pText = new QLabel(this);
    m_pText->setWordWrap(true);
    m_pText->setMinimumWidth(280);
}

// Called by derived constructors once their layout stands. Text 112 shows until SetText replaces
// it.
void CWaitDlg::InitDialog()
{
    ApplyDialogFont(this);
    m_pText->setText(T(112));
}

// Null clears the text here, whereas a null text given to SetPos keeps the current one.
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

// QProgressBar ignores a value outside its range, which is 0 to 100 at first. For a job of 250
// steps SetRange(250) must come first, or SetPos(150) would leave the bar where it was.
void CProgressWaitDlg::SetPos(int position, const char* text)
{
    m_pProgress->setValue(position);
    if (text)
        SetText(text);
}

// An upper limit of 0 gives the range 0 to 0, which Qt shows as a busy indicator without a
// definite position.
void CProgressWaitDlg::SetRange(int upper)
{
    m_pProgress->setRange(0, upper);
}

// The dialogs' pictures, drawn here: 195 a paint can being tinted (the
// busy dialog), 194 a colour being measured (the measuring dialog).
QPixmap WaitPicture(int id)
{
    QPixmap pm(64, 64);
    // A new pixmap holds undefined pixels, so it is cleared before drawing.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x33, 0x3d, 0x4a), 2));
    if (id == 195) {
        // A can with a drop of colorant falling into it.
        p.setBrush(QColor(0xc8, 0xcf, 0xd8));
        // The body starts at y 26 and the ellipse drawn after it covers y 21 to 31, hiding the
        // straight top edge under a round lid.
        p.drawRoundedRect(QRectF(12, 26, 40, 32), 3, 3);
        p.drawEllipse(QRectF(12, 21, 40, 10));
        p.setBrush(QColor(0x2f, 0x7d, 0xc4));
        QPainterPath drop;
        // Both curves mirror each other about x 32 (38 against 26, 40 against 24) and meet again
        // at the start, closing the drop. Its tip at y 20 ends just above the lid.
        drop.moveTo(32, 2);
        drop.cubicTo(38, 12, 40, 16, 32, 20);
        drop.cubicTo(24, 16, 26, 12, 32, 2);
        p.drawPath(drop);
    } else {
        // A measuring head over a sample with its spectral curve.
        p.setBrush(QColor(0xc8, 0xcf, 0xd8));
        p.drawRoundedRect(QRectF(8, 6, 48, 22), 4, 4);
        p.setBrush(QColor(0xd9, 0x8c, 0x3a));
        p.drawRect(QRectF(16, 44, 32, 14));
        p.setPen(QPen(QColor(0xc0, 0x30, 0x30), 2));
        QPainterPath curve;
        curve.moveTo(10, 40);
        curve.cubicTo(22, 28, 30, 44, 40, 34);
        curve.cubicTo(46, 30, 50, 36, 56, 30);
        p.drawPath(curve);
    }
    return pm;
}

namespace {
QLabel* PictureLabel(QWidget* parent, int id)
{
    auto* picture = new QLabel(parent);
    picture->setObjectName(QString("picture%1").arg(id));
    picture->setPixmap(WaitPicture(id));
    picture->setAlignment(Qt::AlignTop);
    return picture;
}
} // namespace

CBusyWaitDlg::CBusyWaitDlg(QWidget* parent) : CWaitDlg(parent)
{
    m_pCentred = new QLabel(this);
    m_pCentred->setAlignment(Qt::AlignCenter);
    m_pProgress = new QProgressBar(this);
    m_pProgress->setTextVisible(false);
    auto* lay = new QHBoxLayout(this);
    lay->addWidget(PictureLabel(this, 195));
    auto* column = new QVBoxLayout;
    column->addWidget(m_pText);
    column->addWidget(m_pCentred);
    column->addWidget(m_pProgress);
    lay->addLayout(column, 1);
    InitDialog();
    m_pCentred->setText(T(210));
}

// Follows the same rules as CProgressWaitDlg::SetPos: the range comes first, and a null text keeps
// the old one.
void CBusyWaitDlg::SetPos(int position, const char* text)
{
    m_pProgress->setValue(position);
    if (text)
        SetText(text);
}

void CBusyWaitDlg::SetRange(int upper)
{
    m_pProgress->setRange(0, upper);
}

CMeasureWaitDlg::CMeasureWaitDlg(QWidget* parent) : CProgressWaitDlg(parent)
{
    // The measuring dialog is its own: its picture, and a centred line the
    // measuring code fills (empty until then), not the busy dialog's text.
    auto* lay = static_cast<QVBoxLayout*>(layout());
    m_pCentred = new QLabel(this);
    m_pCentred->setAlignment(Qt::AlignCenter);
    auto* top = new QHBoxLayout;
    top->addWidget(PictureLabel(this, 194));
    // The base constructor left the text and the bar in this layout. The text is taken out so that
    // it can stand beside the picture in the top row.
    lay->removeWidget(m_pText);
    top->addWidget(m_pText, 1);
    // Inserting at 0 and then at 1 pushes the bar down to 2, giving the order picture row, centred
    // line, bar; the curve and the colours are appended below.
    lay->insertLayout(0, top);
    lay->insertWidget(1, m_pCentred);
    m_pCurve = new COvCurveView(this);
    // m_pCurve stays set even if Create fails, so a non-null Curve() does not prove that the
    // control is there.
    if (m_pCurve->Create(this, QRect(0, 0, 300, 180), 1071)) {
        m_pCurve->SetBackColor(0x8000000F); // the button face
        m_pCurve->Widget()->setMinimumSize(240, 140);
        lay->addWidget(m_pCurve->Widget());
    }
    auto* colors = new QHBoxLayout;
    m_pStandard = new CovDeltaGauge(this);
    m_pSample = new CovDeltaGauge(this);
    int id = 1075;
    for (CovDeltaGauge* g : {m_pStandard, m_pSample}) {
        // The id advances even when Create fails, so the sample is 1076 whether or not the
        // standard got its control.
        if (g->Create(this, QRect(0, 0, 60, 40), id++)) {
            g->SetRenderMode(1);
            g->SetRenderType(2);
            g->Widget()->setMinimumSize(60, 40);
            // A hidden widget takes no room in the layout, so the row stays empty until a gauge is
            // shown.
            g->Widget()->hide();
            colors->addWidget(g->Widget());
        }
    }
    lay->addLayout(colors);
}

void CMeasureWaitDlg::SetCentredText(const char* text)
{
    m_pCentred->setText(plat::ToQ(text ? text : ""));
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
    // Also reached after RunDialog has joined already, or was never called, so COperation must
    // accept a Join with nothing running.
    m_op.Join();
}

// Leaves m_bDone alone: the loop in RunDialog goes on until the worker answers.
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

// m_proc and the two values must be set before this call. m_bDone is cleared before the worker
// starts, or a second run would end at once on the first run's flag.
int CCancelWaitDlg::RunDialog()
{
    m_pMessage->setText(T(456));
    m_pCancel->setText(T(9));
    ApplyDialogFont(this);
    m_bDone = false;
    // Set before show(), since Qt does not apply a new modality to a window already visible.
    setWindowModality(Qt::ApplicationModal);
    show();
    m_op.Start(m_proc, m_value1, m_value2, this);
    try {
        plat::RunMessageLoop([this] { return m_bDone; });
    } catch (...) {
        // An exception from the loop must not leave the worker running, so it is stopped and
        // joined before the exception goes on.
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
    // The result is carried in wParam; setting m_bDone is what lets the loop in RunDialog return.
    if (msg == WM_OPERATION_DONE) {
        m_nResult = int(wParam);
        m_bDone = true;
        return 0;
    }
    // The message only announces new text, which is fetched from m_op here, where the label can be
    // changed.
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
