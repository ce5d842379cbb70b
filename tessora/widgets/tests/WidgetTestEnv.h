// Shared set-up of the widget tests: one QApplication, and a small
// installation from the demo (texts, colorants) with a MACHINES.INI of two
// machines, the second current.
#pragma once

#include "tessora/core/TessoraApp.h"

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <string>

class WidgetInstallation {
public:
    WidgetInstallation();
    ~WidgetInstallation();
    std::string Dir() const; // ends in "/"
    std::string MachinesFile() const { return Dir() + "MACHINES.INI"; }
    void WriteFile(const std::string& relative, const std::string& text) const;
    std::string ReadFile(const std::string& relative) const;
    CTessoraApp& App() { return *m_app; }

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<CTessoraApp> m_app;
};

// What the widget paints, as an image of its size.
QImage Render(QWidget& w);
// 0x00RRGGBB of a pixel.
unsigned Pixel(const QImage& img, int x, int y);
