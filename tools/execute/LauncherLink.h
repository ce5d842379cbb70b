// The links a start page may give its launcher: "EXECUTE:" followed by a
// path relative to the work folder, and "COMMAND:" followed by a command
// ("CLOSE"). Prefixes in any case; the rest keeps its case.
#pragma once

#include <string>

struct LauncherLink {
    enum Kind { None, Command, Execute } kind = None;
    std::string text; // percent-decoded, backslashes made slashes
};

// Reads a link as the page gives it (percent-encoded).
LauncherLink ParseLauncherLink(const std::string& url);

// The file an "EXECUTE:" text names inside `workFolder`, found without
// regard to case; empty when the text is empty or leads out of the folder.
std::string LauncherTarget(const std::string& workFolder, const std::string& text);

// True when `pageUrl` is a local file inside `workFolder`: only such pages
// may give the launcher links.
bool IsTrustedPage(const std::string& pageUrl, const std::string& workFolder);
