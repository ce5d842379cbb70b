// The command ids the main window owns: the menu pane's, the toolbar pane's
// (forwarded to the current page, which gives each its meaning there), and
// the main page's. A page's own commands are named in its class.
#pragma once

#include "platform/wintypes.h"

// Menu pane.
constexpr UINT kCmdHome = 2010;
constexpr UINT kCmdBack = 2011;

// Toolbar pane; the page on top of the stack receives these.
constexpr UINT kCmdDispense = 2020;
constexpr UINT kCmdProductInfo = 2021; // the main window's own
constexpr UINT kCmdDiscard = 2022;
constexpr UINT kCmdStore = 2023;
constexpr UINT kCmdPrint = 2024;
constexpr UINT kCmdSave = 2025;
constexpr UINT kCmdRescale = 2027;
constexpr UINT kCmdChoose = 2028;
constexpr UINT kCmdHelp = 2029;

// Main page.
constexpr UINT kCmdExit = 2030;
constexpr UINT kCmdMonitor = 2031;
constexpr UINT kCmdCredits = 2032;
constexpr UINT kCmdColorWizard = 2033;
constexpr UINT kCmdManualFormulas = 2034;
constexpr UINT kCmdConfiguration = 2036;
constexpr UINT kCmdTinting = 2037;
constexpr UINT kCmdSpectro = 2038;
constexpr UINT kCmdColorSearch = 2039;
constexpr UINT kCmdGroupPage = 2048;
// One command per color group on the group page: group n is kCmdGroupFirst + n.
constexpr UINT kCmdGroupFirst = 2650;
constexpr UINT kCmdGroupLast = 2699;
