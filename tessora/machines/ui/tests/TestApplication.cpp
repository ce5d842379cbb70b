// One QApplication for the whole program, made before any suite: the
// end-to-end suites would otherwise leave a plain QCoreApplication behind
// for the widget suites that run after them in the same process.
#include "tessora/shell/tests/WebTestApp.h"

namespace {
const auto* g_env = webtest::AddApplication("machines_ui_tests", false);
} // namespace
