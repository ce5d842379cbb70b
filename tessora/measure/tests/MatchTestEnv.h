// A work folder made from the demo installation (data, calculator and
// outside-program folders) with an application object loaded on it, and a
// prompt handler that runs dialogs and records every message.
#pragma once

#include "tessora/core/TessoraApp.h"

#include "platform/prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class MatchTestEnv : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Read(const std::string& path) const;
    void Write(const std::string& path, const std::string& text) const;
    bool Exists(const std::string& path) const;
    // Links a program of this build (TESSORA_BIN_DIR) into a folder.
    void LinkProgram(const std::string& name, const std::string& folder) const;
    CProductRec* Product(const std::string& code) const;
    // A spectre of 400-700 nm by 10 from 31 values.
    static SPECTRE* Spectre31(const double* values);
    // The reflectances of a colour of BIN/SIMCARD.DAT.
    std::vector<double> CardSpectre(int row) const;

    std::string work;
    std::unique_ptr<CTessoraApp> app;
    std::vector<plat::PromptRequest> asked;
    // Answer of every message box (the dialog's own run gives a dialog's).
    int messageAnswer = IDOK;

private:
    plat::PromptHandler m_previous;
};
