/*
 * Splits a page's link into a kind and a decoded text, and checks paths and page addresses against
 * the work folder. Parsing touches no files; LauncherTarget later resolves the text to a real
 * path.
 */
#include "tools/execute/LauncherLink.h"

#include "platform/paths.h"

#include <QByteArray>
#include <QUrl>

#include <strings.h>

namespace {

bool StartsNoCase(const std::string& s, const char* prefix)
{
    size_t n = std::char_traits<char>::length(prefix);
    return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

} // namespace

LauncherLink ParseLauncherLink(const std::string& url)
{
    LauncherLink link;
    size_t skip = 0;
    if (StartsNoCase(url, "EXECUTE:")) {
        link.kind = LauncherLink::Execute;
        skip = 8;
    } else if (StartsNoCase(url, "COMMAND:")) {
        link.kind = LauncherLink::Command;
        skip = 8;
    } else {
        return link;
    }
    // Decoding comes first so that an encoded backslash is turned too:
    // "EXECUTE:docs%5Cread%20me.pdf" gives "docs/read me.pdf".
    link.text = QByteArray::fromPercentEncoding(QByteArray::fromStdString(url.substr(skip))).toStdString();
    link.text = plat::ToSlashes(link.text);
    return link;
}

std::string LauncherTarget(const std::string& workFolder, const std::string& text)
{
    if (text.empty() || text.front() == '/')
        return {};
    std::string work = plat::WithTrailingSlash(workFolder);
    std::string path = plat::FindPath(work + text);
    // The path tested is the one FindPath returned, which is also the one handed back to be
    // opened.
    if (!plat::IsInsideFolder(path, work))
        return {};
    return path;
}

bool IsTrustedPage(const std::string& pageUrl, const std::string& workFolder)
{
    QUrl url(QString::fromStdString(pageUrl));
    if (!url.isLocalFile())
        return false;
    return plat::IsInsideFolder(url.toLocalFile().toStdString(), plat::WithTrailingSlash(workFolder));
}
