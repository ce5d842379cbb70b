// What a tool's shipped program and its end-to-end variant do differently,
// chosen when linking: the shipped side (ShippedVariant.cpp) shows Qt
// dialogs and starts nothing; the variant (tools/common/e2e/) answers
// message boxes by itself when asked and opens the test control with the
// tool's commands (see docs/e2e.md).
#pragma once

#include <QObject>

#include <memory>

class CTestControl;

// Installs the handler of the prompt seam, before anything can ask.
void InstallVariantPrompts();

// Opens the test control, when the program is the variant and the
// environment asks for it. What it returns lives until the main loop ends.
std::unique_ptr<QObject> StartVariant(const char* program);
