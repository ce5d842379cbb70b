// The page or dialog a machine operation runs for. The operation's message
// boxes and machine dialogs open over it; with none they belong to no window
// (the NIT driver's are then task-modal). It is what the drivers hand on to
// the prompts (plat::MessageBox, plat::DoModal) and to the machine dialogs
// (MachineDialogArgs), nothing more: no window handle, and the drivers never
// reach into the widget.
#pragma once

#include <cstddef>

class QWidget;

class MachineOwner {
public:
    MachineOwner() = default;
    MachineOwner(std::nullptr_t) {}
    MachineOwner(QWidget* window) : m_window(window) {}

    // The owner the prompts take, null for none.
    void* PromptParent() const { return m_window; }
    // The parent of a machine dialog (machines/ui), null for none.
    QWidget* Window() const { return m_window; }
    explicit operator bool() const { return m_window != nullptr; }

private:
    QWidget* m_window = nullptr;
};
