// A page host for page tests: pages live in `parent`, the menu and title
// go nowhere, and the names of the pages asked for are kept in `named`
// (opened or not as `openNamed` says). Header only, for every test program
// that builds pages.
#pragma once

#include "tessora/shell/PageHost.h"

#include <QWidget>

#include <string>
#include <vector>

class StubPageHost : public PageHost {
public:
    QWidget* PageParent() override { return &parent; }
    BOOL CloseChild(BOOL, BOOL) override { return FALSE; }
    void ClearCurrentPage(const CChildWnd*) override {}
    void SetMenuState(BOOL, BOOL) override {}
    std::vector<BYTE> SaveMenuState() override { return {}; }
    void RestoreMenuState(std::vector<BYTE>&) override {}
    void SetTitle(const char*) override {}
    BOOL OpenNamedPage(const char* name, const PageArgs&) override
    {
        named.push_back(name);
        return openNamed;
    }

    QWidget parent;
    std::vector<std::string> named;
    BOOL openNamed = FALSE;
};
