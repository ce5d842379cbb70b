// quality <standard id> <batch id>: the quality control page on two stored
// measurements of Measure.mdb, run modally over the current page as the
// correction sequence runs it. The trace gets "QUALITY <result>" when it
// ends (3702 go on, -1 back).
#include "e2e/TestControl.h"
#include "platform/dao.h"
#include "platform/qt/wnd.h"
#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/Spectre.h"
#include "tessora/measure/ui/MeasPageNames.h"
#include "tessora/measure/ui/QualityChild.h"
#include "tessora/shell/MainW.h"
#include "tessora/shell/ShellTrace.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using dao::CDaoDatabase;
using dao::CDaoRecordset;

// Plain holder with no destructor: a spectre that ReadStored allocates stays allocated until
// SpectreFree is called on it, so dropping a Stored does not release the curve.
struct Stored {
    std::string desc;
    SPECTRE* spectre = nullptr;
};

// The row's description and spectre; false when there is no such row or it
// holds no usable curve.
bool ReadStored(CDaoDatabase& db, long id, Stored& out)
{
    CDaoRecordset rs(&db);
    // The id is bound to the ? as a parameter, and both members are set before Open, which runs
    // the query with them.
    rs.m_strFilter = "IdMeas=?";
    rs.m_FilterParams = {dao::COleVariant::FromLong(id)};
    rs.Open(dao::dbOpenDynaset, "Measures");
    if (rs.IsEOF())
        return false;
    out.desc = rs.GetFieldValue("Desc").m_s;
    const long first = rs.GetFieldValue("nmFrom").m_l, last = rs.GetFieldValue("nmTo").m_l,
               step = rs.GetFieldValue("nmStep").m_l;
    // The checks run left to right, so nothing is allocated for a range outside 400-700 nm, and a
    // step of 0 or less, which would keep the loop below from ending, is turned away first.
    if (first < 400 || last > 700 || step <= 0 || SpectreAlloc(&out.spectre, first, last, step) != 0)
        return false;
    double* v = SpectreValues(out.spectre);
    // The column name follows the wavelength while i counts the values: from 400 by 10, nm400 goes
    // to v[0], nm410 to v[1] and nm700 to v[30].
    for (long nm = first, i = 0; nm <= last; nm += step, ++i)
        v[i] = rs.GetFieldValue("nm" + std::to_string(nm)).m_d;
    return true;
}

} // namespace

void RegisterQualityCommand(CTestControl& control, std::function<CMainW*()> mainWindow)
{
    control.Register("quality", [mainWindow](const QString& args) {
        const QStringList a = args.split(' ', Qt::SkipEmptyParts);
        bool ok1 = false, ok2 = false;
        // With a wrong number of words toLong never runs, so ok1 and ok2 stay false and the one
        // check below catches both a bad count and a bad number.
        const long standardId = a.size() == 2 ? a[0].toLong(&ok1) : 0;
        const long batchId = a.size() == 2 ? a[1].toLong(&ok2) : 0;
        if (!ok1 || !ok2)
            return QString("ERR usage: quality <standard id> <batch id>");
        CTessoraApp* app = TheApp();
        CMainW* main = mainWindow();
        if (!app || !main || !app->m_pMeasureDb || !app->m_pMeasureDb->IsOpen())
            return QString("ERR no measurements");
        // Kept for the program's life: the page may be shown again later.
        static std::vector<std::shared_ptr<Stored>> kept;
        auto standard = std::make_shared<Stored>(), batch = std::make_shared<Stored>();
        try {
            if (!ReadStored(*app->m_pMeasureDb, standardId, *standard) ||
                !ReadStored(*app->m_pMeasureDb, batchId, *batch)) {
                SpectreFree(&standard->spectre);
                SpectreFree(&batch->spectre);
                return QString("ERR no such measurement");
            }
        } catch (const dao::CDaoException& e) {
            return QString("ERR ") + e.what();
        }
        // Reached only when both rows were read. The page gets bare spectre pointers, and these
        // entries keep their holders alive after the queued call has ended.
        kept.push_back(standard);
        kept.push_back(batch);
        // Queued so that OK is answered before the modal run starts; the main window is looked up
        // again because it may have gone by then.
        QTimer::singleShot(0, [mainWindow, standard, batch] {
            CMainW* main = mainWindow();
            if (!main)
                return;
            std::unique_ptr<CChildWnd> made(CreatePageByName(measpages::kQualityChild));
            auto* page = dynamic_cast<CQualityChild*>(made.get());
            if (!page)
                return;
            page->m_pStandard = standard->spectre;
            page->m_pBatch = batch->spectre;
            page->m_strStandard = standard->desc;
            page->m_strBatch = batch->desc;
            // Stays -1 when the run ends without delivering a code.
            int result = -1;
            plat::Guarded([&] {
                try {
                    result = main->RunChildModal(page);
                } catch (CNavException* e) {
                    // The code is read before the delete, since an exception thrown as a pointer
                    // belongs to whoever catches it.
                    result = e->m_nCode;
                    delete e;
                } catch (const CNavException& e) {
                    result = e.m_nCode;
                }
            });
            ShellTrace("QUALITY " + std::to_string(result));
        });
        return QString("OK");
    });
}
