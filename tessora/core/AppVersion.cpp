/*
 * Supplies the version text as a literal that is never freed.
 */
#include "AppVersion.h"

const char* TessoraVersion() { return "0.1.0"; }
