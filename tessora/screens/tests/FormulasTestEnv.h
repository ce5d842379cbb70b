// Shared set-up of the formula and price page tests: a page host and a
// copy of the demo installation with its databases built.
#pragma once

#include "tessora/core/TessoraApp.h"
#include "tessora/shell/PageHost.h"

#include "platform/prompt.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FormulasHost : public PageHost {
public:
    QWidget* PageParent() override { return &parent; }
    BOOL CloseChild(BOOL, BOOL) override { return TRUE; }
    void ClearCurrentPage(const CChildWnd*) override {}
    void SetMenuState(BOOL, BOOL) override {}
    std::vector<BYTE> SaveMenuState() override { return {}; }
    void RestoreMenuState(std::vector<BYTE>&) override {}
    void SetTitle(const char* text) override { title = text; }
    void SetCommandState(int id, BOOL enabled) override { commands[id] = enabled; }
    BOOL OpenNamedPage(const char* name, const PageArgs& args) override
    {
        opened.emplace_back(name, args);
        return TRUE;
    }
    QWidget parent;
    std::string title;
    std::map<int, BOOL> commands;
    std::vector<std::pair<std::string, PageArgs>> opened;
};

class DemoInstallation : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Before the data update: leave out the demo's CUSTOM folder.
    virtual bool WithCustomFiles() const { return false; }
    QTemporaryDir tmp;
    std::string dir; // ends in "/"
    std::unique_ptr<CTessoraApp> app;
    FormulasHost host;
};

// Answers the next modal dialogs: `fill` gets the open dialog (set its
// fields, then accept or reject it); other requests are answered `answer`.
class FillDialogDriver {
public:
    explicit FillDialogDriver(std::function<void(QWidget*)> fill, int answer = IDOK);
    ~FillDialogDriver();
    std::vector<std::string> asked;
    std::vector<std::string> messages;

private:
    plat::PromptHandler m_prev;
};
