/*
 * Draws the worker's progress and carries the worker's reports to the page's thread. The relay
 * turns each report into a queued call with the page as its context, so the widgets change on that
 * thread and in the order the worker reported. The bar keeps a range and a position inside it, and
 * its text and its painting work out the same fraction from them.
 */
#include "setup/WorkerReport.h"

#include <QLabel>
#include <QPainter>

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent) : QWidget(parent) {}

void CTextProgressCtrl::SetRange(int lower, int upper)
{
    // An empty range is refused, which keeps the divisor in Text and paintEvent above zero.
    if (lower >= upper)
        return;
    m_Lower = lower;
    m_Pos = lower;
    m_Upper = upper;
    update();
}

int CTextProgressCtrl::SetPos(int pos)
{
    // A position outside the range is dropped, not clamped: at 95 of 100, OffsetPos(10) leaves 95.
    if (pos >= m_Lower && pos <= m_Upper) {
        m_Pos = pos;
        update();
    }
    return m_Pos;
}

int CTextProgressCtrl::OffsetPos(int delta)
{
    return SetPos(m_Pos + delta);
}

QString CTextProgressCtrl::Text() const
{
    // Cut, not rounded: position 3 in 0 to 8 gives 0.375, shown as 37%.
    const double f = double(m_Pos - m_Lower) / double(m_Upper - m_Lower);
    return QString("%1%").arg(int(f * 100));
}

void CTextProgressCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    const double f = double(m_Pos - m_Lower) / double(m_Upper - m_Lower);
    const int w = int(r.width() * f);
    const QRect filled(r.left(), r.top(), w, r.height()), rest(r.left() + w, r.top(), r.width() - w, r.height());
    p.fillRect(filled, palette().color(QPalette::Highlight));
    p.fillRect(rest, QColor(0xF0, 0xF0, 0xF0)); // the dialog face
    // The text is drawn twice in one place, each time clipped to one part, so a digit across the
    // edge changes colour there.
    p.setClipRect(filled);
    p.setPen(palette().color(QPalette::HighlightedText));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, Text());
    p.setClipRect(rest);
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, Text());
    p.setClipping(false);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

CPageRelay::CPageRelay(QWidget* page, QLabel* status, CTextProgressCtrl* progress, std::function<void(bool)> done,
                       std::function<void(int, bool)> stepLook)
    : m_Page(page), m_Status(status), m_Progress(progress), m_Done(std::move(done)), m_StepLook(std::move(stepLook))
{
}

void CPageRelay::SetStatus(const std::string& text)
{
    // The call carries copies of the label pointer and the text, since `text` may be gone when it
    // runs; Qt drops it if the page is destroyed first.
    QMetaObject::invokeMethod(
        m_Page, [status = m_Status, t = QString::fromStdString(text)] { status->setText(t); }, Qt::QueuedConnection);
}

void CPageRelay::ShowStatus(bool show)
{
    QMetaObject::invokeMethod(
        m_Page, [status = m_Status, show] { status->setVisible(show); }, Qt::QueuedConnection);
}

void CPageRelay::ShowProgress(bool show)
{
    QMetaObject::invokeMethod(
        m_Page, [progress = m_Progress, show] { progress->setVisible(show); }, Qt::QueuedConnection);
}

void CPageRelay::SetRange(int lower, int upper)
{
    QMetaObject::invokeMethod(
        m_Page, [progress = m_Progress, lower, upper] { progress->SetRange(lower, upper); }, Qt::QueuedConnection);
}

void CPageRelay::SetPos(int pos)
{
    QMetaObject::invokeMethod(
        m_Page, [progress = m_Progress, pos] { progress->SetPos(pos); }, Qt::QueuedConnection);
}

void CPageRelay::OffsetPos(int delta)
{
    QMetaObject::invokeMethod(
        m_Page, [progress = m_Progress, delta] { progress->OffsetPos(delta); }, Qt::QueuedConnection);
}

void CPageRelay::SetStepLook(int step, bool running)
{
    QMetaObject::invokeMethod(
        m_Page, [look = m_StepLook, step, running] { look(step, running); }, Qt::QueuedConnection);
}

void CPageRelay::PostDone(bool success)
{
    QMetaObject::invokeMethod(
        m_Page, [done = m_Done, success] { done(success); }, Qt::QueuedConnection);
}
