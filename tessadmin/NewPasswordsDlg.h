// The question for the kit's new passwords at its first start.
#pragma once

#include "tessadmin/Access.h"

#include <optional>

class QWidget;

// Asks for both passwords, each typed twice; nothing when cancelled.
std::optional<NewPasswords> AskNewPasswords(QWidget* owner);
