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

// Whether a page may go to `url` (a link, a key press, a script, a frame or
// a new window): the pages' own files and link schemes and the empty page
// of a new frame; never a scheme the desktop would hand to another program.
bool IsWebNavigationAllowed(const QUrl& url, const std::vector<std::string>& folders,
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

// Puts a guard on the profile, keeps local pages from remote addresses,
// hands no unknown scheme to the desktop and takes the peer-to-peer and QUIC
// transports from every frame of its pages, those made by script included.
void GuardWebProfile(QWebEngineProfile* profile, std::function<std::vector<std::string>()> folders,
                     std::vector<std::string> schemes);

// The engine's own switches against the roads the request guard never sees
// (peer-to-peer ICE over UDP and TCP, the name lookups of its servers,
// WebTransport in pages and workers alike). Called before the application
// object exists: the engine reads them once, when it starts.
void LockDownWebEngine();

// `flags` (the engine's switches as its environment variable holds them)
// with ours in place of any of the same name; a list of Blink features
// turned off keeps its entries. `refusingPort`: the loopback port every
// proxied connection goes to, where none is ever taken.
std::string LockedDownEngineFlags(const std::string& flags, int refusingPort);

} // namespace plat
