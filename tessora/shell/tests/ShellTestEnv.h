// Shared set-up of the shell tests: one QApplication (with the "event"
// scheme registered first), and a small installation copied from the demo
// into a temporary folder, with an application object and a shell over it.
#pragma once

#include "tessora/core/TessoraApp.h"
#include "tessora/shell/TessoraShell.h"

#include "platform/testing/WaitFor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// A copy of the demo installation's settings, texts and pages.
class TestInstallation {
public:
    TestInstallation();
    ~TestInstallation();
    std::string Dir() const; // ends in "/"
    std::string Pages() const { return Dir() + "BACKS/En/"; }
    void WriteFile(const std::string& relative, const std::string& text) const;
    CTessoraApp& App() { return *m_app; }
    CTessoraShell& Shell() { return *m_shell; }

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<CTessoraApp> m_app;
    std::unique_ptr<CTessoraShell> m_shell;
};

using plat::test::WaitFor;
// Writes a page with a correct check line.
void WriteStampedPage(const std::string& path, const std::string& html);
