// What the shipped Tessora and its end-to-end variant do differently, chosen
// when linking: Tessora links ShippedVariant.cpp (Qt dialogs, nothing else);
// Tessora-e2e links tessora/e2e/E2eVariant.cpp (automatic answers and the
// test control, see docs/e2e.md). main.cpp is the same for both.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class CMainW;

// Installs the handler of the prompt seam, before anything can ask.
void InstallVariantPrompts();

// Called once the program runs as the one instance, before its main loop;
// `mainWindow` gives the main window, or null. What it returns lives until
// the main loop has ended.
std::unique_ptr<QObject> StartVariant(std::function<CMainW*()> mainWindow);
