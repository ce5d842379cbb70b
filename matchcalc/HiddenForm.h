// A calculation form is never shown: it runs modally without a window of
// its own, holds its lists, and closes itself with a return value.
#pragma once

#include <QDialog>
#include <QEventLoop>

class HiddenForm : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

protected:
    // Runs `create` (the form's create handler), then waits in a local event
    // loop until the form has closed; the form's return value.
    template <class F> int RunHidden(F&& create)
    {
        closed_ = false;
        setWindowState(Qt::WindowMinimized);
        setVisible(false);
        QEventLoop loop;
        auto c = connect(this, &QDialog::finished, &loop, [&](int) { loop.quit(); });
        create();
        if (!closed_)
            loop.exec();
        disconnect(c);
        return result();
    }

    void Dismiss(int value)
    {
        closed_ = true;
        done(value);
    }

private:
    bool closed_ = false;
};
