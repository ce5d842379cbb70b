// The end-to-end side of a tool: the commands every tool answers, and the
// hook each tool's variant fills with its own (RegisterToolCommands).
//
// Commands (besides ping and commands):
//   caption              title of the top window (a modal dialog first)
//   grab <file>          picture of the top window, under the picture folder
//   windows              titles of the visible windows, "|" between them
//   click <name>         triggers the menu item or button of that object
//                        name (queued, like an operator's click); OK
//   select <name> <text> picks the item <text> in the list of that name
//   read <name>          the text of a text box, list, label or status bar
//                        (CR, LF and backslash escaped as \r \n \\)
#pragma once

#include <QString>

class CTestControl;
class QObject;
class QWidget;

// Defined by each tool's variant: adds the tool's own commands.
void RegisterToolCommands(CTestControl& control);

// The window commands act on: the modal dialog shown, else the active
// window, else the first visible one.
QWidget* TopWindow();
// A widget or action of that object name in any window, the top one first.
QObject* FindNamed(const QString& name);
// "\r", "\n", "\\" escaped; and back.
QString EscapeText(const QString& text);
QString UnescapeText(const QString& text);
