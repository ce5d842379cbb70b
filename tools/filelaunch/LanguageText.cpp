/*
 * Maps Windows locale identifiers to an ANSI code page and to a language name fit for display.
 * Both public functions look the identifier up in one fixed table, and an identifier that is not
 * listed gives 0 or an empty text, which callers must handle. The display name comes from Qt's
 * locale data, with the English name added for languages outside code page 1252.
 */
#include "tools/filelaunch/LanguageText.h"

#include <QLocale>

namespace {

// One row per identifier. The territory matters as well as the language, since it selects the
// QLocale whose native name is shown.
struct LocaleEntry {
    std::uint16_t lcid;
    QLocale::Language language;
    QLocale::Territory territory;
    int codePage;
};

// Windows locale identifiers with their language, country and ANSI code page.
const LocaleEntry kLocales[] = {
    {1025, QLocale::Arabic, QLocale::SaudiArabia, 1256},   {1026, QLocale::Bulgarian, QLocale::Bulgaria, 1251},
    {1027, QLocale::Catalan, QLocale::Spain, 1252},        {1028, QLocale::Chinese, QLocale::Taiwan, 950},
    {1029, QLocale::Czech, QLocale::CzechRepublic, 1250},  {1030, QLocale::Danish, QLocale::Denmark, 1252},
    {1031, QLocale::German, QLocale::Germany, 1252},       {1032, QLocale::Greek, QLocale::Greece, 1253},
    {1033, QLocale::English, QLocale::UnitedStates, 1252}, {1034, QLocale::Spanish, QLocale::Spain, 1252},
    {1035, QLocale::Finnish, QLocale::Finland, 1252},      {1036, QLocale::French, QLocale::France, 1252},
    {1037, QLocale::Hebrew, QLocale::Israel, 1255},        {1038, QLocale::Hungarian, QLocale::Hungary, 1250},
    {1039, QLocale::Icelandic, QLocale::Iceland, 1252},    {1040, QLocale::Italian, QLocale::Italy, 1252},
    {1041, QLocale::Japanese, QLocale::Japan, 932},        {1042, QLocale::Korean, QLocale::SouthKorea, 949},
    {1043, QLocale::Dutch, QLocale::Netherlands, 1252},    {1044, QLocale::NorwegianBokmal, QLocale::Norway, 1252},
    {1045, QLocale::Polish, QLocale::Poland, 1250},        {1046, QLocale::Portuguese, QLocale::Brazil, 1252},
    {1048, QLocale::Romanian, QLocale::Romania, 1250},     {1049, QLocale::Russian, QLocale::Russia, 1251},
    {1050, QLocale::Croatian, QLocale::Croatia, 1250},     {1051, QLocale::Slovak, QLocale::Slovakia, 1250},
    {1053, QLocale::Swedish, QLocale::Sweden, 1252},       {1054, QLocale::Thai, QLocale::Thailand, 874},
    {1055, QLocale::Turkish, QLocale::Turkey, 1254},       {1058, QLocale::Ukrainian, QLocale::Ukraine, 1251},
    {1060, QLocale::Slovenian, QLocale::Slovenia, 1250},   {1061, QLocale::Estonian, QLocale::Estonia, 1257},
    {1062, QLocale::Latvian, QLocale::Latvia, 1257},       {1063, QLocale::Lithuanian, QLocale::Lithuania, 1257},
    {1066, QLocale::Vietnamese, QLocale::Vietnam, 1258},   {2052, QLocale::Chinese, QLocale::China, 936},
    {2055, QLocale::German, QLocale::Switzerland, 1252},   {2057, QLocale::English, QLocale::UnitedKingdom, 1252},
    {2058, QLocale::Spanish, QLocale::Mexico, 1252},       {2060, QLocale::French, QLocale::Belgium, 1252},
    {2064, QLocale::Italian, QLocale::Switzerland, 1252},  {2067, QLocale::Dutch, QLocale::Belgium, 1252},
    {2070, QLocale::Portuguese, QLocale::Portugal, 1252},  {3079, QLocale::German, QLocale::Austria, 1252},
    {3082, QLocale::Spanish, QLocale::Spain, 1252},        {3084, QLocale::French, QLocale::Canada, 1252},
    {4108, QLocale::French, QLocale::Switzerland, 1252},
};

// The match is exact: an unlisted regional variant does not fall back to its main language. The
// result points into the static table and stays valid.
const LocaleEntry* Find(std::uint16_t lcid)
{
    for (const LocaleEntry& e : kLocales)
        if (e.lcid == lcid)
            return &e;
    return nullptr;
}

QString Capitalised(QString s)
{
    // Qt gives many native names in lower case, such as "italiano". The check keeps s[0] from
    // being reached on an empty string; scripts without case come through unchanged.
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

} // namespace

int GetLocaleCodePage(std::uint16_t lcid)
{
    const LocaleEntry* e = Find(lcid);
    // 0 means the identifier is unknown; no row of the table uses it as a code page.
    return e ? e->codePage : 0;
}

QString GetLanguageText(std::uint16_t lcid)
{
    const LocaleEntry* e = Find(lcid);
    if (!e)
        return {};
    QLocale locale(e->language, e->territory);
    QString english = QLocale::languageToString(e->language);
    // The language's own name, not a country's variant of it ("American
    // English").
    QString text = e->language == QLocale::English ? english : locale.nativeLanguageName();
    // Qt may have no native name for a locale, and the English one then stands in.
    if (text.isEmpty())
        text = english;
    text = Capitalised(text);
    // The code page decides, not the script: 1049 gives "Русский (Russian)" and 1045 "Polski
    // (Polish)", while 1040, on page 1252, stays "Italiano".
    if (e->codePage != 1252 && !english.isEmpty())
        text += " (" + Capitalised(english) + ")";
    return text;
}
