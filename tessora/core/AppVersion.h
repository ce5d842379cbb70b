#pragma once

// Version of the main program, shown in the credits and logs.
const char* TessoraVersion();
