// The request guard of our web profiles: pages may reach local files inside
// the folders the program trusts and the program's own link schemes, and
// nothing else (no network of any kind, WebSockets included; no other file).
#pragma once

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>
#include <string>
#include <vector>

class QWebEngineProfile;

namespace plat {

// The decision alone: `folders` are the trusted folders, `schemes` the
// program's own link schemes (compared without regard to case).
bool IsWebRequestAllowed(const QUrl& url, const std::vector<std::string>& folders,
                         const std::vector<std::string>& schemes);

class WebRequestGuard : public QWebEngineUrlRequestInterceptor {
public:
    // `folders` is asked on every request: the trusted folders may be set
    // after the profile is made.
    WebRequestGuard(std::function<std::vector<std::string>()> folders, std::vector<std::string> schemes,
                    QObject* parent = nullptr);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    std::function<std::vector<std::string>()> m_folders;
    std::vector<std::string> m_schemes;
};

// Puts a guard on the profile and keeps local pages from remote addresses.
void GuardWebProfile(QWebEngineProfile* profile, std::function<std::vector<std::string>()> folders,
                     std::vector<std::string> schemes);

} // namespace plat
