/*
 * Checks that the page registry can build what the demo's links ask for. LinkedPages scans the
 * demo's HTML for links, turns them into page class names and reports NAV links whose target file
 * is missing. The tests then create each class by name, compare the name it gives for itself, and
 * check that arguments reach the page they were given for.
 */
#include "tessora/shell/tests/ShellTestEnv.h"

#include "tessora/shell/ChildWnd.h"
#include "tessora/shell/PageNames.h"

#include <QDirIterator>
#include <QFileInfo>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>

namespace {

// Pages the demo links to that later work brings. Each must still be
// missing: once a page is part of the program, it leaves this list.
const std::set<std::string> kNotYetBuilt = {};

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Every page class the links of the demo's pages open, with the first page
// that links to it.
std::map<std::string, std::string> LinkedPages(std::vector<std::string>* missingNavPages)
{
    const QString root = QString::fromLocal8Bit(std::getenv("TESSORA_SOURCE_DIR")) + "/data/demo/BACKS";
    // One of groups 2, 3 and 4 is set for each match: the number of a CMD link, the word of an OPT
    // link or the name of a NAV link. CMD.2033 gives 2033 in group 2.
    const std::regex link(R"(EVENT:(CMD\.(\d+)|OPT\.(FORMULE|TINTOMETRO|MANUALE|SPETTRO)\.|NAV\.([A-Z0-9_]+)))",
                          std::regex::icase);
    // The keys are upper case because the word is upper-cased before the lookup. FORMULE is not
    // here, as it opens several pages and is handled apart.
    const std::map<std::string, UINT> optCommands = {{"TINTOMETRO", 2037}, {"MANUALE", 2034}, {"SPETTRO", 2038}};
    std::map<std::string, std::string> pages;
    QDirIterator it(root, {"*.HTM"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const std::string path = it.next().toStdString();
        const std::string html = ReadAll(path);
        for (std::sregex_iterator m(html.begin(), html.end(), link), end; m != end; ++m) {
            std::vector<const char*> names;
            if ((*m)[2].matched) {
                names.push_back(PageOfCommand(UINT(std::stoul((*m)[2].str()))));
            } else if ((*m)[3].matched) {
                std::string word = (*m)[3].str();
                std::transform(word.begin(), word.end(), word.begin(), ::toupper);
                if (word == "FORMULE")
                    names = ColorWizardPages();
                else
                    names.push_back(PageOfCommand(optCommands.at(word)));
            } else if ((*m)[4].matched) {
                // A NAV link loads an HTML page of the same folder.
                QFileInfo target(QFileInfo(QString::fromStdString(path)).dir(),
                                 QString::fromStdString((*m)[4].str()) + ".HTM");
                if (!target.exists() && missingNavPages)
                    missingNavPages->push_back(path + " -> " + (*m)[4].str());
            }
            // A command without a page gives null and is skipped. The map keeps the first page
            // seen for a class, as emplace does not replace an entry.
            for (const char* name : names)
                if (name)
                    pages.emplace(name, path);
        }
    }
    return pages;
}

} // namespace

TEST(PageRegistry, EveryPageTheDemoLinksToCanBeCreated)
{
    TestInstallation inst;
    std::vector<std::string> missingNav;
    const auto pages = LinkedPages(&missingNav);
    // The streamed text is evaluated only on failure, so front() is not called on an empty vector.
    EXPECT_TRUE(missingNav.empty()) << missingNav.front();
    // The demo links the configuration and the credits, which the shell builds.
    ASSERT_TRUE(pages.count("CConfigChild") && pages.count("CCreditsChild"));
    for (const auto& [name, from] : pages) {
        // The page is owned here and goes at the end of its round, while the installation still
        // stands.
        std::unique_ptr<CChildWnd> page(CreatePageByName(name));
        if (kNotYetBuilt.count(name)) {
            EXPECT_FALSE(page) << name << " is built now: take it off the not-yet-built list";
            continue;
        }
        ASSERT_TRUE(page) << name << " (linked from " << from << ") is not part of the program";
        EXPECT_STREQ(page->GetPageClass()->name, name.c_str());
    }
    for (const std::string& name : kNotYetBuilt)
        EXPECT_TRUE(pages.count(name)) << name << " is no longer linked from the demo";
}

TEST(PageRegistry, ArgumentsGoWithThePage)
{
    TestInstallation inst;
    PageArgs args;
    args.Set("group", 3).Set("mode", "config");
    std::unique_ptr<CChildWnd> page(CreatePageByName("CCreditsChild", args));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Args().GetInt("group"), 3);
    EXPECT_EQ(page->Args().Get("mode"), "config");
    // The fallback comes back although the key is there, because "config" does not read as a
    // number.
    EXPECT_EQ(page->Args().GetInt("mode", -1), -1); // not a number
    EXPECT_EQ(page->Args().Get("missing", "none"), "none");
    EXPECT_FALSE(CreatePageByName("CNoSuchChild", args));
}
