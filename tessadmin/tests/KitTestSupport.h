// A kit folder and a work folder in a temporary folder, with a small text
// table, for the kit's tests.
#pragma once

#include "platform/prompt.h"
#include "platform/testing/TempDir.h"

#include <string>

// Writes a file of the folder, making its folders first.
void Put(const plat::test::TempDir& dir, const std::string& name, const std::string& bytes);

class KitFixture {
public:
    // Writes the kit folder (TESSADMIN.DAT, TessAdmin.ini), the work folder
    // (TESSORA.CFG, groups 0 and 2, a trademark) and sets the kit's state on
    // them in English. The kit's end is counted, not done.
    KitFixture();
    ~KitFixture();

    std::string Kit() const { return dir.Path() + "work/TessAdmin/"; }
    std::string Work() const { return dir.Path() + "work/"; }
    void WriteWork(const std::string& name, const std::string& bytes) const { Put(dir, "work/" + name, bytes); }
    std::string ReadWork(const std::string& name) const { return dir.Read("work/" + name); }

    plat::test::TempDir dir;
    int ended = 0;
};

// A text table of `numbers` in English ("E<n>") and Italian ("I<n>").
std::string TextTable(int upTo);
