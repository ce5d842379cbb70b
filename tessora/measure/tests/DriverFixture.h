// A driver on an in-process line with a simulator at the far end: settings
// and message files in a temporary folder, texts "T<n>" (176 with a "%s"),
// boxes answered by a script.
#pragma once

#include "platform/prompt.h"
#include "platform/virtualline.h"
#include "platform/testing/TempDir.h"
#include "tessora/measure/SpectreInstrument.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace measure::test {

inline std::string TestText(int n)
{
    return n == 176 ? "T176 %s" : "T" + std::to_string(n);
}

template <class Driver, class Sim> struct DriverTest : ::testing::Test {
    plat::test::TempDir dir;
    std::shared_ptr<Sim> sim = std::make_shared<Sim>();
    std::shared_ptr<plat::serial::VirtualLine> line = std::make_shared<plat::serial::VirtualLine>(sim);
    std::unique_ptr<plat::ScriptedPrompts> prompts = std::make_unique<plat::ScriptedPrompts>();
    std::unique_ptr<Driver> driver;

    void SetUp() override
    {
        dir.Write("TESSORA.INI", ini);
        driver = std::make_unique<Driver>();
        driver->m_Env.iniFile = dir / "TESSORA.INI";
        driver->m_Env.languageDir = dir.Path();
        driver->m_Env.text = TestText;
        driver->SetTransport(line);
        driver->LoadSettings(driver->m_Env.iniFile.c_str(), "Serial");
    }
    void TearDown() override
    {
        if (driver)
            driver->Close();
    }
    void Open() { ASSERT_EQ(driver->Open(TRUE), 0); }
    void Answers(std::vector<int> a) { prompts->SetAnswers(std::move(a)); }
    // Texts of the boxes asked so far, in order.
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> out;
        for (const auto& r : prompts->Asked())
            if (r.kind == plat::PromptRequest::Message)
                out.push_back(r.text);
        return out;
    }
    void ClearBoxes()
    {
        prompts.reset();
        prompts = std::make_unique<plat::ScriptedPrompts>();
    }

    std::string ini = "[Serial]\r\nPort=COM7\r\n";
};

struct Reading {
    SPECTRE* s = nullptr;
    Reading() { SpectreAlloc(&s, 400, 700, 10); }
    ~Reading() { SpectreFree(&s); }
    double operator[](int i) const { return SpectreValues(s)[i]; }
};

} // namespace measure::test
