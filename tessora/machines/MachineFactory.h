// The factory of machine objects by kind name (the Cod of a "Machine n"
// section, upper-cased at start-up; compared case-sensitively here).
//
// How a driver registers its kind: in the driver's .cpp, at namespace scope,
//
//     TESSORA_REGISTER_MACHINE("FAST", [] { return static_cast<CMachine*>(new CDispFast(0)); });
//
// The .cpp must be linked whole (it is referred to by nothing else): add it
// to tessora_machines in tessora/machines/CMakeLists.txt, which the program
// and the machine tests link as a whole archive, or link a library of its
// own the same way (target_link_libraries(tessora_program INTERFACE
// "$<LINK_LIBRARY:WHOLE_ARCHIVE,your_lib>")). For a balance, return the
// CMachine part of the object; deleting through it deletes the whole
// balance (CMachine has a virtual destructor).
#pragma once

#include <string>
#include <vector>

class CMachine;

using MachineMaker = CMachine* (*)();

// Registers a kind; false (and nothing changes) when the name is taken.
bool RegisterMachineKind(const char* kind, MachineMaker make);

// A new machine of the kind's class (the caller owns it), or null when no
// driver knows the kind.
CMachine* CreateMachine(const char* kind);

bool IsKnownMachineKind(const std::string& kind);
// The registered kind names, sorted.
std::vector<std::string> MachineKinds();

#define TESSORA_MACHINE_CAT2(a, b) a##b
#define TESSORA_MACHINE_CAT(a, b) TESSORA_MACHINE_CAT2(a, b)
#define TESSORA_REGISTER_MACHINE(kind, maker)                                                                          \
    static const bool TESSORA_MACHINE_CAT(s_machineKindRegistered_, __COUNTER__) =                                     \
        RegisterMachineKind(kind, static_cast<MachineMaker>(maker))
