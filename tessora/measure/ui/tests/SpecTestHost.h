// What the spectrophotometer page's tests stand on: one QApplication, a
// small installation (the demo's texts, a TESSORA.INI) with its
// application object, stand-in pages registered by name for the run of a
// test, a page host that answers modal runs from a script, and a prompt
// handler that records what was asked.
#pragma once

#include "tessora/core/TessoraApp.h"
#include "tessora/shell/ChildWnd.h"
#include "tessora/shell/PageHost.h"

#include "platform/prompt.h"
#include "platform/qt/wnd.h"

#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace spectest {

// The demo's texts in a temporary work folder, the application over it.
class Installation {
public:
    explicit Installation(const std::string& language = "En");
    ~Installation();
    std::string Dir() const; // ends in "/"
    void WriteIni(const std::string& text) const;
    CTessoraApp& App() { return *m_app; }
    std::string Text(int n) const { return m_app->GetText(n); }

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<CTessoraApp> m_app;
};

// A page that does nothing: it stands in for a page of that name.
class StandInPage : public CChildWnd {
public:
    explicit StandInPage(const CPageClass* cls) : m_cls(cls) {}
    const CPageClass* GetPageClass() const override { return m_cls; }
    BOOL Create(PageHost* host, int ctrlId, const QImage*) override { return CreateWnd(host, ctrlId); }

private:
    const CPageClass* m_cls;
};

// Registers stand-ins under the given names for its lifetime; the pages
// registered before are put back afterwards.
class StandIns {
public:
    explicit StandIns(const std::vector<std::string>& names);
    ~StandIns();

private:
    std::vector<std::pair<const CPageClass*, const CPageClass*>> m_swapped; // stand-in, previous
};

// The main window as a page sees it, with its modal runs answered from a
// script by page class: an answer of kHome throws the navigation
// exception of the home command, as the real run does.
class ScriptedHost : public PageHost {
public:
    static constexpr int kHome = -1000;

    struct MainWnd : CWnd {
        std::vector<std::pair<UINT, WPARAM>> posted;
        LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
        {
            posted.emplace_back(msg, wParam);
            return CWnd::WindowProc(msg, wParam, lParam);
        }
    };

    QWidget* PageParent() override { return &main; }
    BOOL CloseChild(BOOL, BOOL) override { return FALSE; }
    void ClearCurrentPage(const CChildWnd*) override {}
    void SetMenuState(BOOL, BOOL) override { ++menuStates; }
    std::vector<BYTE> SaveMenuState() override { return {}; }
    void RestoreMenuState(std::vector<BYTE>&) override {}
    void SetTitle(const char* text) override { titles.emplace_back(text ? text : ""); }
    BOOL OpenNamedPage(const char* name, const PageArgs&) override
    {
        named.emplace_back(name);
        return TRUE;
    }
    void SetCommandState(int id, BOOL enabled) override { commands[id] = enabled; }
    BOOL OpenChild(CChildWnd* page, BOOL) override
    {
        opened.emplace_back(page->GetPageClass()->name);
        delete page; // the stack would own it
        return openChild;
    }
    int RunChildModal(CChildWnd* page) override;

    MainWnd main;
    std::map<std::string, std::deque<int>> answers; // by page class, in turn
    std::function<void(CChildWnd*)> onRun;          // sees each page before its answer
    std::vector<std::string> runs, titles, named, opened;
    std::map<int, BOOL> commands;
    int menuStates = 0;
    BOOL openChild = TRUE;
};

// Records every message box and dialog; answers by `answer` (default:
// the box's default answer, IDOK for a dialog).
class Prompts {
public:
    Prompts();
    ~Prompts();
    std::function<int(const plat::PromptRequest&)> answer;
    std::vector<plat::PromptRequest> asked;
    // The texts of the message boxes, in order.
    std::vector<std::string> Messages() const;

private:
    plat::PromptHandler m_previous;
};

} // namespace spectest
