// The installer's numbered texts in English, French and Italian (UTF-8).
#pragma once

#include <string>

// Language identifiers of the three tables.
constexpr unsigned LANG_ENGLISH_ID = 0x0409, LANG_FRENCH_ID = 0x040C, LANG_ITALIAN_ID = 0x0410;
// The application title: wizard caption and caption of every message box.
constexpr int IDS_APP_TITLE = 57344;
// Ours: asked when the system refuses the restart the installer requested.
constexpr int IDS_RESTART_YOURSELF = 47;
// Ours: the restore after a failure could not put the earlier installation back.
constexpr int IDS_RESTORE_FAILED = 48;
// Ours: installed programs that cannot run from where they were installed.
constexpr int IDS_CANNOT_RUN = 49;
// Ours: libraries the installed programs need and the system lacks.
constexpr int IDS_MISSING_LIBRARIES = 50;
// Ours: run as root, which installs for nobody.
constexpr int IDS_NOT_AS_ROOT = 51;
// Ours: the backup of the earlier installation would not fit.
constexpr int IDS_BACKUP_NO_SPACE = 52;
// Ours: the wizard's buttons, in the words its texts use.
constexpr int IDS_BUTTON_NEXT = 53, IDS_BUTTON_CANCEL = 54, IDS_BUTTON_FINISH = 55;
// Ours: the medium lacks files of its own list.
constexpr int IDS_MEDIUM_INCOMPLETE = 56;
// Ours: the buttons of the message boxes, in the wizard's language.
constexpr int IDS_BUTTON_YES = 57, IDS_BUTTON_NO = 58, IDS_BUTTON_OK = 59;

// Text n in the language (full identifier, or primary language with the
// default sublanguage added); a missing or empty entry falls back to
// English; an unknown number gives "".
std::string SetupText(unsigned languageId, int n);
