// Numbered texts of the translated text table for the machines, with an
// English stand-in when the table lacks one (or no application exists, as
// in tests).
#pragma once

#include <string>

std::string MachineText(int n);
