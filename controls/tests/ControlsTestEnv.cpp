/*
 * Prepares the process the control tests run in. A static registration hands Google Test an
 * environment before main runs, and its SetUp creates a temporary directory, exports its path and
 * builds the QApplication before the first test body. RegistryDir() dereferences that directory's
 * pointer, so it may be called only after SetUp, while the pixel helpers keep no state.
 */
#include "controls/tests/ControlsTestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

namespace ctltest {

namespace {

QTemporaryDir* g_reg = nullptr;

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_reg = new QTemporaryDir;
        setenv("TESSORA_REGISTRY_DIR", g_reg->path().toUtf8().constData(), 1);
        // QApplication keeps references to argc and argv, so they are static to outlive SetUp.
        static int argc = 1;
        static char name[] = "controls_tests";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
    }

private:
    QApplication* m_app = nullptr;
};

const auto* g_env = ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace

QString RegistryDir()
{
    return g_reg->path();
}

QString BinDir()
{
    const char* d = std::getenv("TESSORA_BIN_DIR");
    return d ? QString(d) : QString();
}

QColor Pixel(const QImage& img, int x, int y)
{
    return QColor(img.pixel(x, y));
}

bool ColorNear(const QImage& img, int x, int y, QColor c, int radius)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            // Coordinates outside the image are skipped, so a search around an edge point stays
            // within bounds.
            int px = x + dx, py = y + dy;
            if (px >= 0 && py >= 0 && px < img.width() && py < img.height() &&
                QColor(img.pixel(px, py)).rgb() == c.rgb())
                return true;
        }
    return false;
}

} // namespace ctltest
