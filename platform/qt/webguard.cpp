#include "platform/qt/webguard.h"

#include "platform/paths.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

#include <cstdio>

namespace plat {

bool IsWebRequestAllowed(const QUrl& url, const std::vector<std::string>& folders,
                         const std::vector<std::string>& schemes)
{
    const QString scheme = url.scheme();
    for (const auto& s : schemes)
        if (scheme.compare(QString::fromStdString(s), Qt::CaseInsensitive) == 0)
            return true;
    if (!url.isLocalFile() || !url.host().isEmpty())
        return false;
    const QByteArray local = url.toLocalFile().toLocal8Bit();
    const std::string file(local.constData(), size_t(local.size()));
    if (file.empty() || file.find('\0') != std::string::npos)
        return false;
    for (const auto& folder : folders)
        if (!folder.empty() && IsInsideFolder(file, folder))
            return true;
    return false;
}

WebRequestGuard::WebRequestGuard(std::function<std::vector<std::string>()> folders, std::vector<std::string> schemes,
                                 QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), m_folders(std::move(folders)), m_schemes(std::move(schemes))
{
}

void WebRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const QUrl url = info.requestUrl();
    if (IsWebRequestAllowed(url, m_folders ? m_folders() : std::vector<std::string>{}, m_schemes))
        return;
    info.block(true);
    std::fprintf(stderr, "web request refused: %s\n", url.toDisplayString().left(200).toLocal8Bit().constData());
}

void GuardWebProfile(QWebEngineProfile* profile, std::function<std::vector<std::string>()> folders,
                     std::vector<std::string> schemes)
{
    profile->setUrlRequestInterceptor(new WebRequestGuard(std::move(folders), std::move(schemes), profile));
    // Pages keep their pictures, styles and scripts beside them: the guard,
    // not this switch (which would cut a page off from every other file),
    // keeps them inside the trusted folders.
    profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
}

} // namespace plat
