// What the colour page needs of parts built elsewhere, as replaceable
// functions: the machine layer (the current machine's view, dispensing, the
// machine choice), the price line, the weighing and manual tinting pages.
// They start connected to the machine layer (the current machine, its
// dispense, the machine choice dialog, the weighing and manual tinting
// pages) and to the price engine's line.
#pragma once

#include "tessora/core/ColorRec.h"
#include "tessora/core/FormulaRec.h"
#include "tessora/screens/ColorModel.h"

#include <functional>
#include <optional>

class CProductRec;
class QWidget;

struct ColorSeams {
    // The current machine; nullopt when there is none.
    std::function<std::optional<MachineView>()> currentMachine;
    // Makes current the first machine of the group unless the current one
    // belongs to it.
    std::function<void(int group)> selectMachineOfGroup;
    // 0 done, 1 failed, 2 warning, 3 not supported, 4 not open. A
    // correction adds to a can already counted: its colorants are logged,
    // no new can, colour or base.
    std::function<int(const COLORREC& rec, const CProductRec* product, QWidget* owner, bool correction)> dispense;
    // The machine choice dialog for a group (-1 all) and its name; true
    // when a machine was chosen (it is then current).
    std::function<bool(int group, const std::string& groupName, QWidget* owner)> chooseMachine;
    // The price line of the formula for a can.
    std::function<std::string(const CFormulaRec& formula, const COLORREC& can)> formatPrices;
    // Opens the weighing ("balance") or manual tinting ("manual") page for
    // the formula; false when it cannot.
    std::function<bool(const char* kind, const CFormulaRec& formula)> openDosingPage;
};

ColorSeams& Seams();

// The current machine as the page sees it: its configured values, and what
// its machine object answers.
std::optional<MachineView> ConfiguredCurrentMachine();
