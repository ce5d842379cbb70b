/*
 * Runs the page check on variants of one stamped page, then on the demo's own pages. The first
 * test stamps a page with WriteStampedPage and derives the variants from the bytes read back, so
 * no checksum is written by hand. The second reads the demo in the source tree, not an
 * installation's copy.
 */
#include "tessora/shell/tests/ShellTestEnv.h"

#include "tessora/shell/WebWnd.h"

#include <QDirIterator>

#include <fstream>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

} // namespace

TEST(PageCheck, CasesOfTheCheckLine)
{
    TestInstallation inst;
    const std::string dir = inst.Dir();
    const std::string html = "<html>\n<body>Hello</body>\n</html>\n";
    WriteStampedPage(dir + "good.htm", html);
    std::string good = ReadAll(dir + "good.htm");

    struct Case {
        const char* name;
        std::string content;
        bool passes;
    };
    std::string crlf = good;
    // Two steps pass the inserted CR and its LF; one step would find the same LF again and never
    // end.
    for (size_t p = 0; (p = crlf.find('\n', p)) != std::string::npos; p += 2)
        crlf.insert(p, "\r");
    std::string changed = good;
    changed.replace(changed.find("Hello"), 5, "Hellp");
    // 12 is the length of the marker text, so the substring starts at the checksum.
    std::string moved = "<!--OVMARK--" + good.substr(good.find("<!--OVMARK--") + 12);
    moved += good.substr(0, good.find("<!--OVMARK--"));
    const Case cases[] = {
        {"stamped", good, true},
        {"stamped, read with CR LF", crlf, true},
        {"one character changed", changed, false},
        {"check line first", moved, true},
        {"no check line", html, false},
        {"empty file", "", false},
    };
    for (const Case& c : cases) {
        std::ofstream(dir + "page.htm", std::ios::binary) << c.content;
        EXPECT_EQ(bool(CWebWnd::CheckPage(dir + "page.htm")), c.passes) << c.name;
    }
    // A page that cannot be opened is not refused by the check itself.
    EXPECT_TRUE(CWebWnd::CheckPage(dir + "missing.htm"));
}

TEST(PageCheck, EveryDemoPageCarriesItsCheckLine)
{
    QString root = QString::fromLocal8Bit(std::getenv("TESSORA_SOURCE_DIR")) + "/data/demo/BACKS";
    int n = 0;
    QDirIterator it(root, {"*.HTM"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        std::string path = it.next().toStdString();
        EXPECT_TRUE(CWebWnd::CheckPage(path)) << path;
        ++n;
    }
    // A wrong or empty folder would let the loop pass without checking a page.
    EXPECT_GE(n, 20);
}
