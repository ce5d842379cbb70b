// Shared pieces of the label library's tests: a temporary folder holding the
// library's own settings file and the PDF printer's output, and a reader of
// the printed words.
#pragma once

#include "etiq/LabelApp.h"
#include "platform/profile.h"
#include "platform/testing/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <string>
#include <vector>

namespace etiq::test {

// One word as pdftotext -bbox gives it, in millimetres from the page's top left.
struct Word {
    QString text;
    double left, top, right, bottom;
    int page;
};

struct PdfPage {
    double width, height; // millimetres
};

struct PdfText {
    std::vector<PdfPage> pages;
    std::vector<Word> words;

    // The words of one line of text (same top), joined by spaces, with
    // their extent; empty text when absent.
    Word Line(const QString& first, int page = 0) const
    {
        Word line{{}, 0, 0, 0, 0, page};
        for (const Word& w : words) {
            if (w.page != page)
                continue;
            if (line.text.isEmpty() && w.text == first)
                line = w;
            else if (!line.text.isEmpty() && std::abs(w.top - line.top) < 0.01 && w.left > line.left) {
                line.text += QLatin1Char(' ') + w.text;
                line.right = w.right;
            }
        }
        return line;
    }
    bool Has(const QString& text) const
    {
        for (const Word& w : words)
            if (w.text == text)
                return true;
        return false;
    }
};

inline PdfText ReadPdf(const std::string& file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QString::fromStdString(file), QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(20000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    PdfText result;
    constexpr double mm = 25.4 / 72.0;
    static const QRegularExpression pageRe(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""));
    static const QRegularExpression wordRe(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">(.*)</word>"));
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (auto m = pageRe.match(line); m.hasMatch()) {
            result.pages.push_back({m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm});
        } else if (auto w = wordRe.match(line); w.hasMatch()) {
            QString text = w.captured(5);
            text.replace(QStringLiteral("&apos;"), QStringLiteral("'"))
                .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            result.words.push_back({text, w.captured(1).toDouble() * mm, w.captured(2).toDouble() * mm,
                                    w.captured(3).toDouble() * mm, w.captured(4).toDouble() * mm,
                                    int(result.pages.size()) - 1});
        }
    }
    return result;
}

// Each test gets a fresh folder: the library's own settings file "own.ini"
// and the PDF printer's folder "pdf/" inside it.
class EtiqTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("OVETIQ_INI", Own().c_str(), 1);
        setenv("TESSORA_PRINT_PDF", (dir.Path() + "pdf").c_str(), 1);
        unsetenv("TESSORA_NO_PRINTERS");
        plat::ProfileFlushCache();
    }
    void TearDown() override { App().RemoveFields(); }

    std::string Own() const { return dir / "own.ini"; }
    std::string Pdf(int n = 1) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "pdf/print-%04d.pdf", n);
        return dir / name;
    }

    plat::test::TempDir dir;
};

} // namespace etiq::test
