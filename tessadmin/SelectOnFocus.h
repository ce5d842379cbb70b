// Text boxes and editable lists of an edit page select their whole text when
// they get the focus, so a typed value replaces the old one.
#pragma once

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <QTimer>

class SelectOnFocus : public QObject {
public:
    // Watches every text box (editable lists included) below `form`.
    static void Install(QWidget* form)
    {
        auto* filter = new SelectOnFocus(form);
        for (QLineEdit* e : form->findChildren<QLineEdit*>())
            e->installEventFilter(filter);
    }

protected:
    explicit SelectOnFocus(QObject* parent) : QObject(parent) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            if (auto* e = qobject_cast<QLineEdit*>(watched))
                QTimer::singleShot(0, e, [e] { e->selectAll(); });
        return false;
    }
};
