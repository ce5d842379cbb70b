// The launcher's window: a fixed-size page area showing the start page.
// "EXECUTE:" and "COMMAND:" links are taken before the browser navigates and
// posted to the window as its registered message.
#pragma once

#include "platform/qt/wnd.h"

#include <string>

class QWebEngineView;
class QUrl;

class CLauncherWnd : public CWnd {
public:
    enum { kCommandClose = 1, kCommandExecute = 2 };

    explicit CLauncherWnd(std::string workFolder);
    ~CLauncherWnd() override;

    // Registers the link schemes and locks the web engine down; before the
    // application object exists.
    static void RegisterSchemes();

    bool Create(int width, int height);
    bool Navigate(const std::string& page);

    // A link the page asked to follow; true when the launcher took it.
    bool OnBeforeNavigate2(const QUrl& url);
    void OnDocumentComplete(bool ok);

    QWebEngineView* View() const { return m_view; }
    const std::string& WorkFolder() const { return m_work; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void OnWebMessage(WPARAM kind, std::string* text);

    std::string m_work;
    UINT m_webMessage;
    QWebEngineView* m_view = nullptr;
};
