// The folder chooser, through the prompt seam.
#pragma once

#include <string>

// Folder chooser; empty when cancelled.
std::string BrowseFolder(void* owner, const char* title, const std::string& initialFolder);
