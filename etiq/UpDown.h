// An up-down control bound to the edit before it: its arrows step the
// edit's number within a range.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace etiq {

class CUpDown : public QWidget {
    Q_OBJECT
public:
    CUpDown(QLineEdit* buddy, QWidget* parent = nullptr);

    void SetRange(int lower, int upper);
    int Lower() const { return lower_; }
    int Upper() const { return upper_; }

    // One step up (+1) or down (-1): the buddy's number (0 when it is none)
    // moved by the step and held within the range.
    void Step(int delta);

private:
    QLineEdit* buddy_;
    QToolButton* up_;
    QToolButton* down_;
    int lower_ = 0;
    int upper_ = 100;
};

} // namespace etiq
