// The terminal's text box: keys typed go to the owner first, which may
// change their character (the case options) and sends them; the box then
// takes the key with that character.
#pragma once

#include <QPlainTextEdit>

#include <functional>

class CommTextBox : public QPlainTextEdit {
public:
    explicit CommTextBox(QWidget* parent = nullptr);

    // Given the key's text ("\r" for Enter), answers the text the box takes.
    std::function<QString(const QString&)> OnKeyText;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};
