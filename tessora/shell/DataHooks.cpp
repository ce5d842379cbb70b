#include "tessora/shell/DataHooks.h"

#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/shell/ShellHooks.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/WaitDlg.h"

#include <filesystem>

void InstallDataHooks()
{
    ShellHooks& h = Hooks();
    h.countColorantsOfGroup = [](int group) { return TheApp() ? TheApp()->CountColorantsOfGroup(group) : 0; };
    h.closeDatabases = [] {
        if (CTessoraApp* app = TheApp())
            app->CloseDatabases();
    };
    h.updateDatabases = [](bool rebuild) {
        CTessoraApp* app = TheApp();
        if (!app)
            return false;
        CWaitDlg* wait = nullptr;
        app->m_fnUpdateProgress = [app, &wait](int what, int value) {
            switch (what) {
            case 0:
                if (!wait)
                    wait = app->BeginWaitDlg(value, FALSE, FALSE);
                break;
            case 1: app->SetWaitRange(&wait, value); break;
            case 2: app->SetWaitPos(&wait, value, nullptr); break;
            default:
                if (wait)
                    app->EndWaitDlg(&wait);
            }
        };
        bool ok = app->UpdateDatabases(rebuild) != FALSE;
        if (wait)
            app->EndWaitDlg(&wait);
        app->m_fnUpdateProgress = nullptr;
        ShellTrace("LISTS " + std::to_string(app->GetProductCount()) + " products " +
                   std::to_string(app->GetColorantCount()) + " colorants");
        auto exists = [](const std::shared_ptr<CDaoDatabaseEx>& db) {
            return db && std::filesystem::exists(db->m_strPath) ? "1" : "0";
        };
        ShellTrace(std::string("DATABASES prices ") + exists(app->m_pPriceDb) + " measures " +
                   exists(app->m_pMeasureDb) + (ok ? " ok" : " failed"));
        return ok;
    };
}
