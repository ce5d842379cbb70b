#include "platform/qt/webguard.h"

#include "platform/paths.h"

#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

bool IsWebNavigationAllowed(const QUrl& url, const std::vector<std::string>& folders,
                            const std::vector<std::string>& schemes)
{
    // A new frame starts with an empty document of its own.
    if (url.scheme().compare("about", Qt::CaseInsensitive) == 0 &&
        (url.path() == QLatin1String("blank") || url.path() == QLatin1String("srcdoc")))
        return true;
    if (IsWebRequestAllowed(url, folders, schemes))
        return true;
    std::fprintf(stderr, "web navigation refused: %s\n", url.toDisplayString().left(200).toLocal8Bit().constData());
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

namespace {

// The engine has no switch that takes the peer connection away: it goes
// from every frame's globals before the page's own scripts run. The empty
// document of a frame made by script gets none of the profile's scripts, so
// each guarded window also guards the frames made in it before anything can
// reach them: at once for frames put in by script, before the next script
// for those of the parser, and on every way from a frame element or a new
// window to what is inside.
const char* kNoPeerConnections = R"JS(
(function () {
  var names = ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCSessionDescription', 'RTCIceCandidate',
               'RTCDataChannel', 'RTCIceTransport', 'WebTransport'];
  var guarded = new WeakSet();
  function strip(w) {
    names.forEach(function (name) {
      try { delete w[name]; } catch (e) {}
      try { Object.defineProperty(w, name, { value: undefined, writable: false, configurable: false }); } catch (e) {}
    });
  }
  function guard(w) {
    var d;
    try { d = w.document; if (!d || guarded.has(d)) return; guarded.add(d); } catch (e) { return; }
    strip(w);
    function sweep() {
      for (var i = 0; i < w.length; ++i)
        try { guard(w[i]); } catch (e) {}
    }
    try { d.addEventListener('DOMNodeInserted', sweep, true); } catch (e) {}
    try { new w.MutationObserver(sweep).observe(d, { childList: true, subtree: true }); } catch (e) {}
    ['HTMLIFrameElement', 'HTMLFrameElement', 'HTMLObjectElement', 'HTMLEmbedElement'].forEach(function (type) {
      var proto = w[type] && w[type].prototype;
      if (!proto) return;
      ['contentWindow', 'contentDocument'].forEach(function (name) {
        var was = Object.getOwnPropertyDescriptor(proto, name);
        if (!was || !was.get) return;
        try {
          Object.defineProperty(proto, name, { configurable: false, enumerable: was.enumerable,
            get: function () { sweep(); return was.get.call(this); } });
        } catch (e) {}
      });
    });
    var open = w.open;
    if (typeof open === 'function') {
      try {
        Object.defineProperty(w, 'open', { configurable: false, writable: false, value: function () {
          var made = open.apply(this, arguments);
          if (made) guard(made);
          return made;
        } });
      } catch (e) {}
    }
  }
  guard(window);
})();
)JS";

const char* const kBlinkFeaturesOff = "WebTransport"; // in workers too
const char* const kBlinkSwitch = "--disable-blink-features=";

// A loopback port of ours that never listens: a connection to it is
// refused at once, and no one else may take it while we hold it.
int RefusingPort()
{
    static const int port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            if (fd >= 0)
                ::close(fd);
            return 1; // a port only the system may open
        }
        return int(ntohs(a.sin_port)); // held for the life of the process
    }();
    return port;
}

} // namespace

void GuardWebProfile(QWebEngineProfile* profile, std::function<std::vector<std::string>()> folders,
                     std::vector<std::string> schemes)
{
    profile->setUrlRequestInterceptor(new WebRequestGuard(std::move(folders), std::move(schemes), profile));
    // Pages keep their pictures, styles and scripts beside them: the guard,
    // not this switch (which would cut a page off from every other file),
    // keeps them inside the trusted folders.
    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    // A scheme the engine does not know goes to the desktop (an ssh client,
    // a file manager, a mail program), a key press or click being enough
    // by default: never.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    QWebEngineScript script;
    script.setName("no-peer-connections");
    script.setSourceCode(QString::fromUtf8(kNoPeerConnections));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    profile->scripts()->insert(script);
}

std::string LockedDownEngineFlags(const std::string& flags, int refusingPort)
{
    // Peer-to-peer ICE may use no UDP outside a proxy, and over TCP only
    // the proxy, which refuses everything: the loopback goes through it too.
    const std::string ours[] = {
        "--force-webrtc-ip-handling-policy=disable_non_proxied_udp",
        "--proxy-server=http://127.0.0.1:" + std::to_string(refusingPort),
        "--proxy-bypass-list=<-loopback>",
    };
    std::istringstream in(flags);
    std::string out, word, blink = kBlinkFeaturesOff;
    while (in >> word) {
        bool replaced = false;
        for (const std::string& o : ours)
            replaced = replaced || word.rfind(o.substr(0, o.find('=') + 1), 0) == 0;
        if (replaced)
            continue;
        if (word.rfind(kBlinkSwitch, 0) == 0) {
            // The engine keeps only the last of a repeated switch.
            const std::string listed = word.substr(std::string(kBlinkSwitch).size());
            if (!listed.empty())
                blink = listed + "," + blink;
            continue;
        }
        out += word + " ";
    }
    for (const std::string& o : ours)
        out += o + " ";
    return out + kBlinkSwitch + blink;
}

void LockDownWebEngine()
{
    // The engine splits this variable at its blanks and, when it is set,
    // reads no switch from the command line.
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", LockedDownEngineFlags(flags ? flags : "", RefusingPort()).c_str(), 1);
}

} // namespace plat
