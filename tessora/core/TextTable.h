// Numbered translated texts (TESSORA.DAT, MESSAGES.DAT of a language folder).
#pragma once

#include <map>
#include <string>

// Texts are kept in the data files' code page (Windows-1252); convert with
// plat::ToQ where they reach Qt.
class CTextTable {
public:
    // The text of number n; empty for a number the file does not give, for 0
    // and negative numbers, and for any number past the end.
    const std::string& GetText(int n) const;

    // Highest number given plus one (0 when empty).
    int GetSize() const;
    bool IsEmpty() const { return m_texts.empty(); }
    void RemoveAll() { m_texts.clear(); }
    void SetText(int n, const std::string& text);

    // Reads "number<TAB>text" lines and adds them to the table. Each line is
    // read whole whatever its length; "|" becomes a line feed; lines whose
    // number is blank, 0 or negative are skipped; a number given twice keeps
    // its last text. False when the file cannot be opened.
    bool Load(const std::string& path);

private:
    std::map<int, std::string> m_texts;
};
