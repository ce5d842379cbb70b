// What an installation put in its folder: each file setup installed, by its
// path relative to the installation folder, with the SHA-256 of the copy it
// installed. Kept in the installation folder as "Setup.sums" in the form
// sha256sum reads ("<hex>  <path>"), so `sha256sum -c Setup.sums` in the
// folder shows what the shop has changed since.
#pragma once

#include <map>
#include <string>

class CInstallManifest {
public:
    static constexpr const char* kFileName = "Setup.sums";

    // Reads the list of an installation folder; false when it has none.
    bool Load(const std::string& installation);
    // Writes it into the installation folder, in one piece.
    bool Save(const std::string& installation) const;
    bool Loaded() const { return m_Loaded; }

    // The hash recorded for a relative path (found without regard to case),
    // or nullptr when setup did not install it.
    const std::string* Find(const std::string& relative) const;
    void Set(const std::string& relative, const std::string& hash);

    // The SHA-256 of a file in lower-case hex; empty when it cannot be read.
    static std::string HashFile(const std::string& path);

private:
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, std::string, NoCase> m_Hashes;
    bool m_Loaded = false;
};
