// Connects the shell's data hooks (the data update from start-up and the
// configuration page, the databases' close, the colorant count) to the
// application's databases, with the update's wait dialog.
#pragma once

void InstallDataHooks();
