/*
 * Stacks two small arrow buttons that change the number in the buddy edit. The edit's text is the
 * only store of the value: each step reads it, clamps it and writes it back, so a typed number
 * counts too.
 */
#include "etiq/UpDown.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace etiq {

CUpDown::CUpDown(QLineEdit* buddy, QWidget* parent) : QWidget(parent), buddy_(buddy)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRepeat(true);
        b->setFixedSize(16, 11);
        b->setFocusPolicy(Qt::NoFocus);
        box->addWidget(b);
    }
    connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CUpDown::SetRange(int lower, int upper)
{
    lower_ = lower;
    // std::clamp needs a lower bound not above the upper one, so a reversed range shrinks to the
    // lower bound.
    upper_ = std::max(lower, upper);
}

void CUpDown::Step(int delta)
{
    if (!buddy_ || !isEnabled())
        return;
    bool ok = false;
    // The wide type keeps the sum from overflowing when the typed number is near the int limit.
    long long value = buddy_->text().trimmed().toLongLong(&ok);
    if (!ok)
        value = 0;
    value = std::clamp<long long>(value + delta, lower_, upper_);
    buddy_->setText(QString::number(value));
}

} // namespace etiq
