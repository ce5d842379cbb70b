// The calibration dialog's texts in its five languages (Windows-1252).
#pragma once

namespace chroma {

struct GammaTexts {
    int languageId;         // Windows language id
    const char* language;   // string 1: the language's name
    const char* custom;     // string 2
    const char* ok;
    const char* cancel;
    const char* gammaHint;  // control 1006
    const char* monitorHint; // control 1007
};

extern const char* const kGammaCaption;

// The texts for languageId matched by its primary language, or null.
const GammaTexts* FindGammaTexts(int languageId);

// The language of the dialog: languageId, the neutral language, the user's
// locale, then Italian, the first that has texts.
const GammaTexts* ChooseGammaTexts(int languageId, int userLanguageId);

} // namespace chroma
