// One document found below the document root.
#pragma once

#include <QIcon>
#include <QString>

#include <cstdint>
#include <string>

class CDocItem {
public:
    std::string folder;   // root plus relative folder, with a trailing slash
    std::string fileName; // the name's own bytes
    int type = 0;
    QString typeText;
    std::uint16_t language = 0;
    QString languageText;

    std::string Path() const { return folder + fileName; }
    // The name as shown (not UTF-8 bytes show as replacement characters).
    QString DisplayName() const;
    // The small icon of the file's type, from the MIME type of its name; the
    // file itself is not read.
    QIcon GetIcon() const;
};
