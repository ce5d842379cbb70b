#include "tessora/e2e/TessoraCommands.h"

#include "tessora/core/ColorRanking.h"
#include "tessora/screens/FormulaChild.h"
#include "tessora/widgets/PicButton.h"

#include "e2e/JsString.h"
#include "e2e/TestControl.h"
#include "tessora/core/ColorArchive.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/Spectre.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/screens/ColorModel.h"
#include "tessora/screens/ColorSeams.h"
#include "tessora/shell/ChildWnd.h"
#include "tessora/shell/MainW.h"

#include "platform/prompt.h"
#include "platform/qt/wnd.h"
#include "tessora/widgets/PicButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <map>
#include <optional>
#include <string>

namespace {

// The folder the next folder browser answers with ("folder" command).
std::optional<QString>& FolderAnswer()
{
    static std::optional<QString> folder;
    return folder;
}

std::map<std::string, int>& Picks()
{
    static std::map<std::string, int> picks;
    return picks;
}

// Named dialogs answered without running ("answer" command).
std::map<std::string, int>& DialogAnswers()
{
    static std::map<std::string, int> answers;
    return answers;
}

// Chooses `row` in the open modal dialog's list and presses OK; tries again
// for a moment while the dialog is not up yet.
void ChooseInModal(int row, int tries)
{
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg) {
        if (tries > 0)
            QTimer::singleShot(50, [row, tries] { ChooseInModal(row, tries - 1); });
        return;
    }
    if (auto* list = dlg->findChild<QListWidget*>()) {
        list->setCurrentRow(row);
        if (row < 0)
            list->clearSelection();
    } else if (auto* combo = dlg->findChild<QComboBox*>()) {
        combo->setCurrentIndex(row);
    }
    dlg->accept();
}

CWebWnd* FindWindow(CMainW* main, const QString& which)
{
    if (!main)
        return nullptr;
    if (which == "page")
        return main->GetCurrentPage();
    // page:<id>: an HTML pane of the current page's own (object name = id).
    if (which.startsWith("page:")) {
        CChildWnd* page = main->GetCurrentPage();
        const QString id = which.mid(5);
        return page && !id.isEmpty() ? page->findChild<CWebWnd*>(id) : nullptr;
    }
    bool ok = false;
    int id = which.toInt(&ok);
    if (!ok)
        return nullptr;
    switch (id) {
    case 0:
        return main;
    case 2000:
        return &main->PageArea();
    case 2001:
        return &main->ToolbarPane();
    case 2002:
        return &main->MenuPane();
    default:
        return nullptr;
    }
}

// Waits while `wnd` loads a page: a script run then would meet a half-built
// document, and a link clicked then only beeps "busy". An operator sees the
// page before using it; the test control waits as they would (within the
// harness's ten seconds for an answer).
void WaitLoaded(CWebWnd* wnd, int ms = 8000)
{
    QPointer<CWebWnd> self(wnd);
    if (!self || !self->IsLoading())
        return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!self || !self->IsLoading())
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs `fn` inside the guard of message dispatch, as the page's own events do.
QString Guarded(const std::function<QString()>& fn)
{
    QString answer = "ERR the command failed";
    plat::Guarded([&] { answer = fn(); });
    return answer;
}

// The window a "ctl" or "rows" command means: the current page or the
// dialog that is up.
QWidget* ControlRoot(CMainW* main, const QString& which)
{
    if (which == "page")
        return main ? main->GetCurrentPage() : nullptr;
    if (which == "dialog")
        return QApplication::activeModalWidget();
    return nullptr;
}

QString OneLine(QString s)
{
    return s.replace('\\', "\\\\").replace('\n', "\\n").replace('\r', "\\r");
}

QString ControlText(QWidget* w)
{
    if (auto* b = dynamic_cast<CPicButton*>(w))
        return QString::fromLocal8Bit(b->GetWindowText().c_str());
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* t = qobject_cast<QTextEdit*>(w))
        return t->toPlainText();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QListWidget*>(w))
        return l->currentItem() ? l->currentItem()->text() : QString();
    return w->windowTitle();
}

QString ControlState(QWidget* w)
{
    int checked = 0;
    if (auto* b = dynamic_cast<CPicButton*>(w))
        checked = b->GetCheck() ? 1 : 0;
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        checked = b->isChecked() ? 1 : 0;
    QWidget* top = w->window();
    return QString("visible=%1 enabled=%2 checked=%3 text=%4")
        .arg(w->isVisibleTo(top) ? 1 : 0)
        .arg(w->isEnabled() ? 1 : 0)
        .arg(checked)
        .arg(OneLine(ControlText(w)));
}

QStringList ControlRows(QWidget* root, QWidget* w, const QString& id)
{
    QStringList rows;
    // A page may publish what a list of its own shows.
    QVariant published = root->property(("rows" + id).toLatin1().constData());
    if (published.isValid())
        return published.toStringList();
    if (auto* l = qobject_cast<QListWidget*>(w))
        for (int i = 0; i < l->count(); ++i)
            rows << l->item(i)->text();
    else if (auto* t = qobject_cast<QTreeWidget*>(w))
        for (int i = 0; i < t->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < t->columnCount(); ++c)
                cells << t->topLevelItem(i)->text(c);
            rows << cells.join('\t');
        }
    else if (auto* c = qobject_cast<QComboBox*>(w))
        for (int i = 0; i < c->count(); ++i)
            rows << c->itemText(i);
    return rows;
}

// The product of `code` (the last of that code), -1 when none.
int ProductIndex(CTessoraApp* app, const std::string& code)
{
    int index = -1;
    for (int i = 0; i < app->GetProductCount(); ++i)
        if (app->GetProduct(i)->m_strCode == code)
            index = i;
    return index;
}

const char* const kNoArchive = "ERR no archive";
const char* const kNoColor = "ERR no colour";

// The colour `code` of the archive of product `index` (its first colour
// when `code` is empty), with the colour's extra block when `extra` is
// given: nullptr when found, else kNoArchive or kNoColour.
const char* ArchiveColor(CTessoraApp* app, int index, const std::string& code, COLORREC& rec,
                         std::vector<BYTE>* extra = nullptr)
{
    ARCHIVE* ar = ArchiveOpen(app->m_strBinDir + app->GetProduct(index)->m_strCode + ".BIN");
    if (!ar)
        return kNoArchive;
    const BOOL found = code.empty() ? ArchiveReadNext(ar, &rec) : ArchiveFind(ar, code.c_str(), &rec, extra);
    ArchiveClose(ar);
    return found ? nullptr : kNoColor;
}

void RegisterDosingCommands(CTestControl& control, std::function<CMainW*()> mainWindow);
void RegisterPageCommands(CTestControl& control, std::function<CMainW*()> mainWindow);

} // namespace

void RegisterMeasureCommand(CTestControl& control, std::function<CMainW*()> mainWindow);
// "enter" (below).
void RegisterEnterCommand(CTestControl& control);
bool RunEnteredDialog(const plat::PromptRequest& r, int& result);
void RegisterQualityCommand(CTestControl& control, std::function<CMainW*()> mainWindow);
void RegisterOpenPageCommand(CTestControl& control, std::function<CMainW*()> mainWindow);

void RegisterTessoraCommands(CTestControl& control, std::function<CMainW*()> mainWindow)
{
    control.Register("state", [mainWindow](const QString&) {
        CMainW* main = mainWindow();
        if (!main)
            return QString("none");
        CChildWnd* page = main->GetCurrentPage();
        // The configured machines, as the start-up read them.
        QStringList machines;
        if (CTessoraApp* app = TheApp())
            for (const ConfiguredMachine& m : app->m_Machines)
                machines << QString::fromStdString(m.kind);
        return QString("page=%1 stack=%2 group=%3 started=%4 visible=%5 machines=%6 current=%7")
            .arg(page ? page->GetPageClass()->name : "none")
            .arg(main->GetStackSize())
            .arg(main->GetPreselectedProduct())
            .arg(main->IsStarted() ? 1 : 0)
            .arg(main->isVisible() ? 1 : 0)
            .arg(machines.join(','))
            .arg(TheApp() ? TheApp()->m_Machines.CurrentIndex() : -1);
    });
    CTestControl* ctl = &control;
    control.Register("grab", [mainWindow, ctl](const QString& file) {
        CMainW* main = mainWindow();
        if (!main)
            return QString("ERR no main window");
        return Guarded([&] { return ctl->Pictures().Save(file, main->grab().toImage()); });
    });
    auto clicker = [mainWindow](bool byHref) {
        return [mainWindow, byHref](const QString& args) {
            CWebWnd* wnd = FindWindow(mainWindow(), args.section(' ', 0, 0));
            if (!wnd)
                return QString("ERR no such window");
            QString what = JsString(args.section(' ', 1));
            QString find = byHref ? "Array.prototype.find.call(document.querySelectorAll('a[href]'),"
                                    "function(a){return a.getAttribute('href')===" +
                                        what + ";})"
                                  : "document.getElementById(" + what + ")";
            // Queued to the page: the link then runs as an operator's click would.
            QString script = "(function(){var e=" + find + ";if(e)e.click();})()";
            QPointer<CWebWnd> alive(wnd);
            WaitLoaded(wnd);
            if (!alive)
                return QString("ERR no such window");
            return Guarded([&] { return wnd->PostScript(script) ? QString("OK") : QString("ERR no page"); });
        };
    };
    control.Register("click", clicker(false));
    control.Register("clickhref", clicker(true));
    control.Register("pick", [](const QString& args) {
        bool ok = false;
        const int row = args.section(' ', 1, 1).toInt(&ok);
        const QString name = args.section(' ', 0, 0);
        if (name.isEmpty() || !ok)
            return QString("ERR usage: pick <dialog> <row>");
        Picks()[name.toStdString()] = row;
        return QString("OK");
    });
    control.Register("eval", [mainWindow](const QString& args) {
        CWebWnd* wnd = FindWindow(mainWindow(), args.section(' ', 0, 0));
        if (!wnd)
            return QString("ERR no such window");
        QPointer<CWebWnd> alive(wnd);
        WaitLoaded(wnd);
        if (!alive)
            return QString("ERR no such window");
        return Guarded([&] { return wnd->RunScript(args.section(' ', 1)).toString(); });
    });
    // ctl <page|dialog> <id> [click | text <value> | select <row>]: the
    // control's state after the action. A click is queued, as the
    // operator's would be (it may open a dialog that waits).
    control.Register("ctl", [mainWindow](const QString& args) {
        QWidget* root = ControlRoot(mainWindow(), args.section(' ', 0, 0));
        if (!root)
            return QString("ERR no such window");
        const QString id = args.section(' ', 1, 1);
        QWidget* w = root->findChild<QWidget*>(id);
        if (!w)
            return QString("ERR no control %1").arg(id);
        const QString action = args.section(' ', 2, 2);
        const QString value = args.section(' ', 3);
        return Guarded([&] {
            if (action == "click") {
                auto* b = qobject_cast<QAbstractButton*>(w);
                if (!b)
                    return QString("ERR not a button");
                QPointer<QAbstractButton> target(b);
                QTimer::singleShot(0, [target] {
                    if (target)
                        plat::Guarded([&] { target->click(); });
                });
            } else if (action == "text") {
                if (auto* e = qobject_cast<QLineEdit*>(w))
                    e->setText(value);
                else if (auto* t = qobject_cast<QTextEdit*>(w))
                    t->setPlainText(value);
                else
                    return QString("ERR not an edit field");
            } else if (action == "select") {
                bool ok = false;
                int row = value.toInt(&ok);
                if (!ok)
                    return QString("ERR no row");
                if (auto* l = qobject_cast<QListWidget*>(w))
                    l->setCurrentRow(row);
                else if (auto* c = qobject_cast<QComboBox*>(w)) {
                    c->setCurrentIndex(row);
                    // As the operator's choice: pages act on it (queued,
                    // as it may open a dialog that waits).
                    QPointer<QComboBox> target(c);
                    QTimer::singleShot(0, [target, row] {
                        if (target)
                            plat::Guarded([&] { emit target->activated(row); });
                    });
                } else if (auto* t = qobject_cast<QTreeWidget*>(w))
                    t->setCurrentItem(t->topLevelItem(row));
                else
                    return QString("ERR not a list");
            } else if (!action.isEmpty()) {
                return QString("ERR unknown action");
            }
            return ControlState(w);
        });
    });
    // rows <page|dialog> <id>: the rows of a list, one per line as
    // "<n> rows" and then each row (tabs between cells) on one answer line,
    // separated by " | ".
    control.Register("rows", [mainWindow](const QString& args) {
        QWidget* root = ControlRoot(mainWindow(), args.section(' ', 0, 0));
        if (!root)
            return QString("ERR no such window");
        const QString id = args.section(' ', 1, 1);
        QWidget* w = root->findChild<QWidget*>(id);
        if (!w && !root->property(("rows" + id).toLatin1().constData()).isValid())
            return QString("ERR no control %1").arg(id);
        QStringList rows = ControlRows(root, w ? w : root, id);
        QStringList shown;
        for (const QString& r : rows)
            shown << OneLine(r);
        return QString::number(rows.size()) + (rows.isEmpty() ? QString() : " " + shown.join(" | "));
    });
    // colour <product code> [colour code]: the colour wizard's last step
    // until its choice pages are built: the product becomes current, the
    // colour (the archive's first without a code) the chosen colour, and the
    // colour page opens on it.
    control.Register("colour", [mainWindow](const QString& args) {
        CMainW* main = mainWindow();
        CTessoraApp* app = TheApp();
        if (!main || !app)
            return QString("ERR no main window");
        const std::string product = args.section(' ', 0, 0).toStdString();
        const std::string code = args.section(' ', 1, 1).toStdString();
        const int index = ProductIndex(app, product);
        if (index < 0)
            return QString("ERR no product");
        COLORREC rec{};
        if (const char* error = ArchiveColor(app, index, code, rec))
            return QString(error);
        app->m_nCurProduct = index;
        app->m_ChosenColor = rec;
        return Guarded([&] {
            return main->OpenNamedPage("CColorChild") ? QString("OK %1").arg(rec.Code) : QString("ERR not opened");
        });
    });
    // product <code>: the loaded product as "code|description|sizes";
    // colorant <code>: the loaded colorant as "code|name|L a b|W=flag".
    control.Register("product", [](const QString& args) {
        CTessoraApp* app = TheApp();
        const int index = app ? ProductIndex(app, args.trimmed().toStdString()) : -1;
        if (index < 0)
            return QString("ERR no product");
        const CProductRec* p = app->GetProduct(index);
        QStringList sizes;
        for (const std::string& size : p->m_strSizes)
            sizes << QString::fromStdString(size);
        return QString::fromStdString(p->m_strCode + "|" + p->m_strDescr + "|") + sizes.join(' ');
    });
    control.Register("colorant", [](const QString& args) {
        CTessoraApp* app = TheApp();
        const CColorantRec* c = app ? app->FindColorant(args.trimmed().toStdString()) : nullptr;
        if (!c)
            return QString("ERR no colorant");
        return QString("%1|%2|%3 %4 %5|W=%6")
            .arg(QString::fromStdString(c->m_strCode), QString::fromStdString(c->m_strName))
            .arg(c->m_dLab[0], 0, 'f', 2)
            .arg(c->m_dLab[1], 0, 'f', 2)
            .arg(c->m_dLab[2], 0, 'f', 2)
            .arg(c->m_bFlagW);
    });
    RegisterMeasureCommand(control, mainWindow);
    RegisterEnterCommand(control);
    // folder <path>: the next folder browser runs and is answered with that
    // folder (an empty path cancels it).
    control.Register("folder", [](const QString& args) {
        FolderAnswer() = args.trimmed();
        return QString("OK");
    });
    // formula <group>: a new formula of the colour group on the colour page,
    // as the custom-formula page opens one.
    control.Register("formula", [mainWindow](const QString& args) {
        CMainW* main = mainWindow();
        if (!main)
            return QString("ERR no main window");
        bool ok = false;
        int group = args.trimmed().toInt(&ok);
        if (!ok)
            return QString("ERR no group");
        return Guarded([&] {
            return main->OpenNamedPage("CColorChild", PageArgs().Set("mode", "new").Set("group", group))
                       ? QString("OK")
                       : QString("ERR not opened");
        });
    });
    RegisterDosingCommands(control, mainWindow);
    RegisterPageCommands(control, mainWindow);
    RegisterQualityCommand(control, mainWindow);
    RegisterOpenPageCommand(control, mainWindow);
}

// measure <product> <code>: the formula list of the product with the stored
// spectre of that colour of its archive as the measured sample.
void RegisterMeasureCommand(CTestControl& control, std::function<CMainW*()> mainWindow)
{
    control.Register("measure", [mainWindow](const QString& args) {
        CMainW* main = mainWindow();
        CTessoraApp* app = TheApp();
        if (!main || !app)
            return QString("ERR no main window");
        const std::string product = args.section(' ', 0, 0).toStdString();
        const std::string code = args.section(' ', 1, 1).toStdString();
        const int index = ProductIndex(app, product);
        if (index < 0 || code.empty())
            return QString("ERR no product");
        SPECTRE* spectre = nullptr;
        std::string description = "Sample " + code;
        if (const QString curve = args.section(' ', 2, 2); !curve.isEmpty()) {
            // A curve of its own: 31 values, 400-700 nm by 10.
            const QStringList v = curve.split(';');
            if (v.size() != 31 || SpectreAlloc(&spectre, 400, 700, 10) != 0)
                return QString("ERR usage: measure <product> <name> [31 values separated by ;]");
            for (int i = 0; i < 31; ++i)
                SpectreValues(spectre)[i] = v[i].toDouble();
        } else {
            COLORREC rec{};
            std::vector<BYTE> extra;
            const char* error = ArchiveColor(app, index, code, rec, &extra);
            if (error == kNoArchive)
                return QString(error);
            spectre = !error ? SpectreFromBlock(extra) : nullptr;
            if (!spectre)
                return QString("ERR no spectre");
        }
        app->m_nCurProduct = index;
        return Guarded([&] {
            auto* page = new CFormulaChild;
            page->SetMeasurement(spectre, description);
            return main->OpenChild(page, FALSE) ? QString("OK %1").arg(QString::fromStdString(description))
                                                : QString("ERR not opened");
        });
    });
}


namespace {

// The formula the colour page hands to the weighing or manual tinting page:
// the archive colour of the product as the colour page takes it, its
// dispense record for the can, in the current machine's units.
std::optional<CFormulaRec> DosingFormula(int product, const COLORREC& color, DWORD canSize)
{
    CTessoraApp* app = TheApp();
    const CProductRec* p = app ? app->GetProduct(product) : nullptr;
    if (!p)
        return std::nullopt;
    CFormulaRec f;
    f.m_Color = color;
    f.m_nProduct = product;
    f.m_strProduct = p->m_strDescr;
    f.m_dUnit = p->m_dUnit;
    f.m_dFraction = p->m_dFraction;
    f.m_bWeight = p->m_bWeight;
    std::optional<MachineView> m = Seams().currentMachine ? Seams().currentMachine() : std::nullopt;
    COLORREC can = NewDispenseRecord(f, canSize);
    MakeDispenseRecord(f, can, m ? &*m : nullptr, nullptr);
    CFormulaRec copy = f;
    copy.m_Color = can;
    if (m) {
        copy.m_bWeight = m->m_bWeight;
        copy.m_dUnit = m->m_dUnit;
        copy.m_dFraction = m->m_dFraction;
    }
    return copy;
}

void RegisterDosingCommands(CTestControl& control, std::function<CMainW*()> mainWindow)
{
    // openformula <page> <product> <colour> <can size>: the weighing
    // (CBalanceChild) or manual tinting page (CTintoManChild) on an archive
    // colour of the product for a can (base quantity, thousandths of the
    // base unit), through the colour page's own way of opening it, without
    // the colour page's choice of page by the machine.
    control.Register("openformula", [mainWindow](const QString& args) {
        const QStringList a = args.split(' ', Qt::SkipEmptyParts);
        bool ok = false;
        const DWORD size = a.size() == 4 ? a[3].toUInt(&ok) : 0;
        if (a.size() != 4 || !ok || size == 0)
            return QString("ERR usage: openformula <page> <product> <colour> <can size>");
        const char* kind = a[0] == "CBalanceChild" ? "balance" : a[0] == "CTintoManChild" ? "manual" : nullptr;
        if (!kind)
            return QString("ERR no such page");
        CTessoraApp* app = TheApp();
        if (!mainWindow() || !app)
            return QString("ERR no main window");
        const int index = ProductIndex(app, a[1].toStdString());
        if (index < 0)
            return QString("ERR no product");
        COLORREC rec{};
        if (const char* error = ArchiveColor(app, index, a[2].toStdString(), rec))
            return QString(error);
        app->m_nCurProduct = index;
        app->m_ChosenColor = rec;
        std::optional<CFormulaRec> f = DosingFormula(index, rec, size);
        if (!f)
            return QString("ERR no product");
        if (!Seams().openDosingPage)
            return QString("ERR not opened");
        return Guarded([&] {
            return Seams().openDosingPage(kind, *f) ? QString("OK %1").arg(f->m_Color.Code) : QString("ERR not opened");
        });
    });
}

} // namespace

namespace {

// command <id>: the command to the current page, queued as a link's would
// be; answer <dialog> <result>: the next time that dialog opens, it is
// answered so without running.
void RegisterPageCommands(CTestControl& control, std::function<CMainW*()> mainWindow)
{
    control.Register("command", [mainWindow](const QString& args) {
        CMainW* main = mainWindow();
        CChildWnd* page = main ? main->GetCurrentPage() : nullptr;
        bool ok = false;
        const int id = args.trimmed().toInt(&ok);
        if (!ok || id <= 0)
            return QString("ERR usage: command <id>");
        if (!page)
            return QString("ERR no page");
        page->PostMessage(WM_COMMAND, WPARAM(id), 0);
        return QString("OK");
    });
    control.Register("answer", [](const QString& args) {
        bool ok = false;
        const int result = args.section(' ', 1, 1).toInt(&ok);
        const QString name = args.section(' ', 0, 0);
        if (name.isEmpty() || !ok)
            return QString("ERR usage: answer <dialog> <result>");
        DialogAnswers()[name.toStdString()] = result;
        return QString("OK");
    });
}


// The texts the next dialogs of a class are answered with ("enter").
std::map<std::string, QString>& EnteredTexts()
{
    static std::map<std::string, QString> texts;
    return texts;
}

// Types `text` into the open modal dialog's first edit field and presses
// its default button; tries again for a moment while it is not up yet.
void EnterInModal(const QString& text, int tries)
{
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg) {
        if (tries > 0)
            QTimer::singleShot(50, [text, tries] { EnterInModal(text, tries - 1); });
        return;
    }
    if (auto* edit = dlg->findChild<QLineEdit*>())
        edit->setText(text);
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->isDefault()) {
            b->click();
            return;
        }
    dlg->accept();
}

} // namespace

bool RunEnteredDialog(const plat::PromptRequest& r, int& result)
{
    auto it = EnteredTexts().find(r.dialog);
    if (it == EnteredTexts().end() || !r.run)
        return false;
    const QString text = it->second;
    EnteredTexts().erase(it);
    QTimer::singleShot(0, [text] { EnterInModal(text, 200); });
    result = r.run();
    return true;
}

// enter <dialog> <text>: the next modal dialog of that class runs, gets the
// text in its first edit field and its default button pressed.
void RegisterEnterCommand(CTestControl& control)
{
    control.Register("enter", [](const QString& args) {
        const QString name = args.section(' ', 0, 0);
        if (name.isEmpty())
            return QString("ERR usage: enter <dialog> <text>");
        EnteredTexts()[name.toStdString()] = args.section(' ', 1);
        return QString("OK");
    });
}

// openpage <class> [key=value ...]: the page of that class over the current
// one, with those page arguments, as a link or a sequence opens it by name.
void RegisterOpenPageCommand(CTestControl& control, std::function<CMainW*()> mainWindow)
{
    control.Register("openpage", [mainWindow](const QString& args) {
        CMainW* main = mainWindow();
        if (!main)
            return QString("ERR no main window");
        const QStringList words = args.split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            return QString("ERR no page");
        PageArgs pageArgs;
        for (int i = 1; i < words.size(); ++i) {
            const int eq = int(words[i].indexOf('='));
            if (eq <= 0)
                return QString("ERR not key=value: ") + words[i];
            pageArgs.Set(words[i].left(eq).toStdString(), words[i].mid(eq + 1).toStdString());
        }
        const std::string name = words[0].toStdString();
        if (!FindPageClass(name))
            return QString("ERR no such page");
        return Guarded([&] {
            return main->OpenNamedPage(name.c_str(), pageArgs) ? QString("OK") : QString("ERR not opened");
        });
    });
}

std::optional<int> RunPickedDialog(const plat::PromptRequest& r)
{
    if (int entered = 0; RunEnteredDialog(r, entered))
        return entered;
    if (r.dialog == "BrowseFolder" && FolderAnswer() && r.run) {
        const QString folder = *FolderAnswer();
        FolderAnswer().reset();
        QTimer::singleShot(0, [folder] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            if (folder.isEmpty()) {
                d->reject();
                return;
            }
            d->setDirectory(folder);
            d->selectFile(folder);
            QMetaObject::invokeMethod(d, "accept");
        });
        return r.run();
    }
    if (auto a = DialogAnswers().find(r.dialog); a != DialogAnswers().end()) {
        const int result = a->second;
        DialogAnswers().erase(a);
        return result;
    }
    auto it = Picks().find(r.dialog);
    if (it == Picks().end() || !r.run)
        return std::nullopt;
    const int row = it->second;
    Picks().erase(it);
    // Up to 10 s for the dialog to come up on a busy machine.
    QTimer::singleShot(0, [row] { ChooseInModal(row, 200); });
    return r.run();
}
