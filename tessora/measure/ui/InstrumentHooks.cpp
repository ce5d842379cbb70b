#include "tessora/measure/ui/InstrumentHooks.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/measure/SpectreInstrument.h"
#include "tessora/measure/ui/InstrumentDlg.h"
#include "tessora/shell/NamedDialogs.h"
#include "tessora/shell/ShellHooks.h"
#include "tessora/shell/ShellTrace.h"

#include "platform/prompt.h"

void InstallInstrumentHooks()
{
    // What an instrument drops from its line goes to the program's trace.
    CSpectre::SetLineLog([](const std::string& line) { ShellTrace("LINE " + line); });
    // An instrument exists when its key makes one (made and dropped at once).
    Hooks().instrumentExists = [](const std::string& key) { return CreateSpectre(key.c_str()) != nullptr; };
    // The main page follows the chosen key when it is shown next.
    RegisterNamedDialog("CInstrumentDlg", [](QWidget* parent) {
        CTessoraApp* app = TheApp();
        if (!app)
            return IDCANCEL;
        CInstrumentDlg dlg(parent, app->m_strIniFile);
        if (dlg.exec() != QDialog::Accepted)
            return IDCANCEL;
        ShellTrace("INSTRUMENT " + dlg.m_strKey);
        return IDOK;
    });
}
