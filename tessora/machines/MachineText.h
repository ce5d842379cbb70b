// Numbered texts of the translated text table for the machines, with an
// English stand-in when the table lacks one (or no application exists, as
// in tests).
#pragma once

#include <string>
#include <vector>

std::string MachineText(int n);

// A numbered text with its %s, %d or %g filled in order.
std::string MachineTextFilled(int n, const std::vector<std::string>& values);
