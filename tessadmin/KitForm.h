// The base of the kit's windows: one window is visible at a time, and a
// window hands over to the next by giving it its place, showing it and
// hiding itself. Windows register by class name, so a window of a later
// part opens by name; a name not linked in beeps.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

class KitForm : public QWidget {
public:
    explicit KitForm(const char* name, QWidget* parent = nullptr);

    // Loads the window of that class, gives it this window's place, shows
    // it and hides this one. Null (and a beep) when no such class is linked.
    KitForm* HandOver(const std::string& className);
    // Shows `target` at this window's position.
    void ShowAtMyPlace(QWidget* target);

    // Set when the window loads; cleared by its back button just before it
    // closes: tells the close handler whether back was pressed.
    bool bAskExit = true;

    // Fills captions and pictures; called once after construction.
    virtual void FormLoad() {}

    // Who opened this window, to return to.
    QWidget* m_pCaller = nullptr;

    static void Register(const std::string& className, std::function<KitForm*()> factory);
    static KitForm* Create(const std::string& className);
};

// Registers a window class at start-up.
#define KIT_REGISTER_FORM(cls)                                                                                         \
    static const bool cls##_registered = (KitForm::Register(#cls, [] { return new cls(); }), true)

// Loads a picture of the kit's IMAGES folder (any case); null when missing.
class QImage;
QImage KitImage(const std::string& relative);
// Sets the text of a widget from the text table.
class QAbstractButton;
