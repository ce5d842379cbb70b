// Shared set-up of the screen tests: one QApplication and a copy of the demo
// installation's data with the application object loaded over it.
#pragma once

#include "tessora/core/TessoraApp.h"

#include <QTemporaryDir>

#include <memory>
#include <string>

class ScreensInstallation {
public:
    explicit ScreensInstallation(const std::string& machines = {});
    ~ScreensInstallation();
    std::string Dir() const; // ends in "/"
    void WriteFile(const std::string& relative, const std::string& text) const;
    CTessoraApp& App() { return *m_app; }

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<CTessoraApp> m_app;
};
