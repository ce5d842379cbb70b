// The open and save file choosers of the kit, through the prompt seam
// ("GetOpenFileName", "GetSaveFileName"). Tests and the end-to-end variant
// answer them through SetFileAnswer.
#pragma once

#include <functional>
#include <string>

// The chosen file's full path, "" when cancelled. `filter` is a Qt name
// filter ("Max.mdb (Max.mdb)").
std::string KitChooseFile(bool save, const std::string& title, const std::string& folder, const std::string& fileName,
                          const std::string& filter, void* owner = nullptr);
void SetFileAnswer(std::function<std::string(bool save)> answer);
