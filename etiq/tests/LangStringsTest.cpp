// The dialog's language follows the caller's language identifier.
#include "etiq/tests/EtiqFixture.h"

#include "etiq/LabelPrintDlg.h"
#include "etiq/LangStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <set>

namespace etiq::test {
namespace {

TEST_F(EtiqTest, DialogSpeaksTheChosenLanguage)
{
    // The ids are Windows language identifiers, whose low ten bits hold the primary language.
    // 0x0410 and 0x0810 both carry 0x10 and give Italian, 0x0C0C carries 0x0C and gives French,
    // and 0x0407, which is German, falls back to English.
    const struct {
        int id;
        int language;
        const char* title;
        const char* print;
        const char* heading; // 1105
        QStringList alignments;
    } cases[] = {
        {0x0C0C, LANG_FRENCH, "Imprimer étiquettes", "Imprimer", "Alignement", {"Gauche", "Centre", "Droit"}},
        {0x0407, LANG_ENGLISH, "Label print", "Print", "Alignment", {"Left", "Center", "Right"}},
        {0x0410, LANG_ITALIAN, "Stampa delle etichette", "Stampa", "Allineamento", {"Sinistra", "Centro", "Destra"}},
        {0x0409, LANG_ENGLISH, "Label print", "Print", "Alignment", {"Left", "Center", "Right"}},
        {0x0810, LANG_ITALIAN, "Stampa delle etichette", "Stampa", "Allineamento", {"Sinistra", "Centro", "Destra"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ChooseLanguage(c.id), c.language);
        // Has to run before the dialog is built, so that the dialog finds the new language in
        // place; each case therefore gets a fresh dialog.
        App().Initialize(c.id, nullptr, nullptr);
        EXPECT_EQ(CurrentLanguage(), c.language);
        CLabelPrintDlg dlg;
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8(c.title));
        // Controls are found by object name, which is their control number as text. Renumbering a
        // control means changing these lookups too.
        EXPECT_EQ(dlg.findChild<QPushButton*>(QStringLiteral("1"))->text(), QString::fromUtf8(c.print));
        EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("1105"))->text(), QString::fromUtf8(c.heading));
        for (int i = 0; i < 8; ++i) {
            auto* list = dlg.findChild<QComboBox*>(QString::number(1160 + i));
            // Stops here on any other count, because the loop below reads three entries. Their
            // order, left, centre, right, matches the alignment values 0, 1 and 2 that the
            // printing tests use.
            ASSERT_EQ(list->count(), 3);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(list->itemText(k), c.alignments[k]);
        }
        // The field captions are the same in every language.
        EXPECT_EQ(dlg.findChild<QCheckBox*>(QStringLiteral("1114"))->text(), QStringLiteral("Pezzatura"));
    }
}

TEST(LangStrings, EveryStringInEveryLanguage)
{
    for (int language : {LANG_ENGLISH, LANG_FRENCH, LANG_ITALIAN}) {
        std::set<QString> seen;
        for (int n = 1; n <= LAST_STRING; ++n)
            EXPECT_FALSE(GetLangString(n, language).isEmpty()) << language << " " << n;
        // Valid numbers run from 1 to LAST_STRING; one step past either end must give an empty
        // text.
        EXPECT_TRUE(GetLangString(0, language).isEmpty());
        EXPECT_TRUE(GetLangString(LAST_STRING + 1, language).isEmpty());
    }
    // The loop above would also pass if every language returned the same texts, so these two lines
    // check that the language argument really selects one.
    EXPECT_NE(GetLangString(21, LANG_FRENCH), GetLangString(21, LANG_ITALIAN));
    EXPECT_EQ(GetLangString(17, LANG_FRENCH), QStringLiteral("Aperçu"));
}

} // namespace
} // namespace etiq::test
