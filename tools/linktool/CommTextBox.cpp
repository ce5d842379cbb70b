/*
 * Offers each printable key and Enter to OnKeyText before the editor handles it, then gives the
 * editor the answered character; other keys, such as arrows, go straight to the editor.
 */
#include "tools/linktool/CommTextBox.h"

#include <QKeyEvent>

CommTextBox::CommTextBox(QWidget* parent) : QPlainTextEdit(parent) {}

void CommTextBox::keyPressEvent(QKeyEvent* e)
{
    bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    QString text = enter ? QStringLiteral("\r") : e->text();
    if (!OnKeyText || text.isEmpty() || (!enter && !text[0].isPrint())) {
        QPlainTextEdit::keyPressEvent(e);
        return;
    }
    QString shown = OnKeyText(text);
    // Enter passes on its own event whatever the owner answers, so the editor still breaks the
    // line.
    if (enter || shown == text) {
        QPlainTextEdit::keyPressEvent(e);
        return;
    }
    QKeyEvent changed(e->type(), e->key(), e->modifiers(), shown, e->isAutoRepeat(), ushort(e->count()));
    QPlainTextEdit::keyPressEvent(&changed);
}
