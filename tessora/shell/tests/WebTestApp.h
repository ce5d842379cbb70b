// One QApplication for a test program whose pages may host the web view: its
// schemes and shared contexts are set before the application exists.
#pragma once

#include "tessora/shell/WebWnd.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace webtest {

class AppEnvironment : public ::testing::Environment {
public:
    AppEnvironment(const char* name, bool fusion) : m_fusion(fusion)
    {
        m_name[sizeof m_name - 1] = 0;
        for (size_t i = 0; i + 1 < sizeof m_name && name[i]; ++i)
            m_name[i] = name[i];
    }
    void SetUp() override
    {
        m_argv[0] = m_name;
        CWebWnd::RegisterSchemes();
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        new QApplication(m_argc, m_argv);
        if (m_fusion)
            QApplication::setStyle("Fusion");
    }

private:
    char m_name[64] = {};
    char* m_argv[2] = {nullptr, nullptr};
    int m_argc = 1;
    bool m_fusion;
};

// Registers the application for the whole test program (`name` as its
// argv[0]; `fusion` for pixel tests that need one style everywhere).
inline ::testing::Environment* AddApplication(const char* name, bool fusion)
{
    return ::testing::AddGlobalTestEnvironment(new AppEnvironment(name, fusion));
}

} // namespace webtest
