/*
 * Builds the window in the constructor, fills it from the caller's pointers in OnInitDialog, and
 * carries out a dispensing inside OnOK. That call blocks until m_run.Run returns, so the callbacks
 * given to m_run do the live work: log lines, weighed amounts in the list, and event processing
 * that lets a stop click in. OnStop just raises m_run's abort flag; SetRunning clears it and
 * switches the buttons between idle and running. RunGravDispenseDlg takes the pointers from the
 * balance's request.
 */
#include "tessora/machines/ui/GravDispenseDlg.h"

#include "platform/codepage.h"
#include "tessora/core/ColorantRec.h"
#include "tessora/core/ProductRec.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/core/TextUtils.h"
#include "tessora/machines/Balance.h"
#include "tessora/machines/BalanceMettler.h"
#include "tessora/machines/DispFast.h"
#include "tessora/machines/WeighModel.h"
#include "tessora/shell/ShellDialogs.h"
#include "tessora/widgets/ColorListCtrl.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

std::string Text(int n)
{
    return TheApp() ? TheApp()->GetText(n) : std::string();
}

std::string Fixed2(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.02f", v);
    return buf;
}

} // namespace

CGravDispenseDlg::CGravDispenseDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CGravDispenseDlg");
    auto* grid = new QGridLayout;
    // The object names are the control ids in decimal; OnInitDialog finds the labels again by
    // them.
    auto pair = [&](int row, int labelId, int valueId) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::number(labelId));
        auto* v = new QLabel(this);
        v->setObjectName(QString::number(valueId));
        v->setFrameShape(QFrame::StyledPanel);
        v->setMinimumWidth(160);
        grid->addWidget(l, row, 0);
        grid->addWidget(v, row, 1);
    };
    pair(0, 1163, 1164);
    pair(1, 1165, 1166);
    pair(2, 1167, 1168);
    pair(3, 1169, 1170);
    grid->setColumnStretch(1, 1);

    m_pList = new CColorListCtrl(this);
    m_pList->setObjectName("1154");
    m_pList->setMinimumSize(440, 120);
    m_pLog = new CPlainEdit(this);
    m_pLog->setObjectName("1162");
    m_pLog->setReadOnly(true);
    m_pLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont courier("Courier");
    courier.setStyleHint(QFont::TypeWriter);
    courier.setPointSize(8);
    courier.setWeight(QFont::Normal);
    m_pLog->setFont(courier);
    m_pLog->setMinimumSize(440, 160);

    auto button = [&](int id) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::number(id));
        // Keeps a focused button from becoming the default by itself; SetRunning picks the
        // default.
        b->setAutoDefault(false);
        return b;
    };
    m_pOk = button(1);
    m_pClose = button(2);
    m_pStop = button(1171);
    m_pReset = button(1172);
    m_pStop->hide();
    connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_pStop, &QPushButton::clicked, this, [this] { OnStop(); });
    connect(m_pReset, &QPushButton::clicked, this, [this] { OnReset(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pStop);
    buttons->addWidget(m_pReset);
    buttons->addStretch();
    buttons->addWidget(m_pClose);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addWidget(m_pList);
    top->addWidget(m_pLog);
    top->addLayout(buttons);

    m_run.log = [this](const std::string& text) { m_pLog->AppendText(text); };
    // Rows are matched by the record pointer OnInitDialog stored, not by slot number. An unknown
    // code changes nothing, and a colorant held in two slots has both rows updated.
    m_run.onWeighed = [this](const std::string& code, double grams) {
        const CColorantRec* c = TheApp() ? TheApp()->FindColorant(code) : nullptr;
        for (int row = 0; row < m_pList->GetItemCount(); ++row)
            if (c && m_pList->GetItemData(row) == LPARAM(c))
                m_pList->SetItemText(row, 3, Fixed2(grams));
        m_pList->viewport()->update();
    };
    // OnOK does not return during a run, so clicks on the stop button rely on events being
    // processed here.
    m_run.pump = [] {
        // Pending messages, then idle work until there is none left.
        QApplication::sendPostedEvents();
        QApplication::processEvents(QEventLoop::AllEvents);
    };
}

CGravDispenseDlg::~CGravDispenseDlg() = default;

// The equality test comes first: 1 and 1 give text 528. A unit from 25 to 40 inclusive is left
// out, so 30 and 48 give "1/48"; other pairs show both, so 2 and 5 give "2/5 " followed by text
// 99.
std::string CGravDispenseDlg::UnitHeading(double unit, double fraction)
{
    if (unit == 1 && fraction == 1)
        return Text(528);
    if (unit >= 25 && unit <= 40)
        return FormatDoubleC("1/%g", fraction);
    return FormatDoubleC("%g", unit) + "/" + FormatDoubleC("%g", fraction) + " " + Text(99);
}

// The pointers must be set before this call; a null one leaves its fields blank or its units at 1.
// A second call starts the list afresh.
void CGravDispenseDlg::OnInitDialog()
{
    m_bInitialised = true;
    setWindowTitle(plat::ToQ(Text(152)));
    auto set = [this](int id, const std::string& text) {
        if (auto* w = findChild<QLabel*>(QString::number(id)))
            w->setText(plat::ToQ(text));
    };
    set(1163, Text(147));
    set(1165, Text(526));
    set(1167, Text(527));
    set(1169, Text(149));
    m_pOk->setText(plat::ToQ(Text(36)));
    m_pClose->setText(plat::ToQ(Text(251)));
    m_pStop->setText(plat::ToQ(Text(9)));
    m_pReset->setText(plat::ToQ(Text(458)));
    set(1164, m_pProduct ? m_pProduct->m_strDescr : std::string());
    if (m_pColor) {
        set(1166, RecText(m_pColor->Code));
        set(1168, RecText(m_pColor->Base));
        set(1170, FormatDoubleC("%g", m_pColor->BaseQuantity / 1000.0) + " " + RecText(m_pColor->BaseUnit));
    }
    m_pList->DeleteAllItems();
    m_pList->setColumnCount(0);
    const double mu = m_pMachine ? m_pMachine->m_dUnit : 1, mf = m_pMachine ? m_pMachine->m_dFraction : 1;
    m_pList->InsertColumn(0, Text(71), LVCFMT_LEFT, 200);
    m_pList->InsertColumn(1, UnitHeading(mu, mf), LVCFMT_RIGHT, 75);
    m_pList->InsertColumn(2, Text(236), LVCFMT_RIGHT, 75);
    m_pList->InsertColumn(3, Text(236), LVCFMT_RIGHT, 75);
    const CTessoraApp* app = TheApp();
    if (m_pColor && app) {
        const CMachine* scale = m_pBalance;
        for (int slot = 0; slot < 5; ++slot) {
            // A slot without a known colorant gets no row, so row and slot numbers can differ.
            const CColorantRec* c = app->FindColorant(RecText(m_pColor->Dye[slot]));
            if (!c)
                continue;
            const double bu = scale ? scale->m_dUnit : 1, bf = scale ? scale->m_dFraction : 1;
            // Converts the formula quantity by the balance's unit and fraction: 250 with unit 1
            // and fraction 100 gives 2.5. A zero fraction gives 0 instead of a division by zero.
            // Column 1 restates this weight in the dispenser's units using the density.
            const double w = bf != 0 ? m_pColor->Quantity[slot] * bu / bf : 0;
            const int row = m_pList->InsertItem(m_pList->GetItemCount(), c->m_strCode + " " + c->m_strName);
            m_pList->SetItemText(row, 1, std::to_string(weigh::UnitsFor(w, c->m_dDensity, mu, mf)));
            m_pList->SetItemText(row, 2, Fixed2(w));
            m_pList->SetItemText(row, 3, "0.00");
            m_pList->SetItemData(row, LPARAM(c));
        }
    }
    m_pOk->setEnabled(m_pColor && m_pBalance && m_pMachine);
    m_pLog->clear();
}

void CGravDispenseDlg::SetRunning(bool running)
{
    m_bRunning = running;
    // Cleared on both changes, so a stop from one run cannot end the next.
    m_run.m_bAbort = 0;
    m_pOk->setEnabled(!running && m_pColor && m_pBalance && m_pMachine);
    m_pClose->setEnabled(!running);
    m_pStop->setVisible(running);
    m_pReset->setVisible(!running);
    // Enter therefore stops a run in progress and starts one when idle.
    QPushButton* def = running ? m_pStop : m_pOk;
    def->setDefault(true);
    def->setFocus();
    // Done at the start only, so the log and weights of a finished run stay readable.
    if (running) {
        m_pLog->clear();
        for (int row = 0; row < m_pList->GetItemCount(); ++row)
            m_pList->SetItemText(row, 3, "0.00");
    }
    update();
}

// The guard matters because events are processed during a run: a second call could otherwise start
// a nested one.
bool CGravDispenseDlg::OnOK()
{
    if (m_bRunning)
        return false;
    SetRunning(true);
    m_run.m_pBalance = m_pBalance;
    m_run.m_pMachine = m_pMachine;
    m_run.m_pColor = m_pColor;
    m_run.m_pProduct = m_pProduct;
    m_run.m_owner = this;
    const bool done = m_run.Run();
    SetRunning(false);
    return done;
}

void CGravDispenseDlg::OnStop()
{
    m_run.m_bAbort = 1;
}

void CGravDispenseDlg::OnReset()
{
    if (m_pMachine)
        m_pMachine->Reset(this);
}

int CGravDispenseDlg::exec()
{
    if (!m_bInitialised)
        OnInitDialog();
    return QDialog::exec();
}

// Qt sends Escape and the window's close box here as well as the Close button.
void CGravDispenseDlg::reject()
{
    // Not while a dispensing runs: the stop button ends it.
    if (m_bRunning)
        return;
    QDialog::reject();
}

int RunGravDispenseDlg(QWidget* parent)
{
    const CBalanceMettlerFast::GravimetricRequest& r = CBalanceMettlerFast::Gravimetric();
    CGravDispenseDlg dlg(parent);
    dlg.m_pBalance = r.balance;
    // Null when the dispenser is no CDispFast; OK then stays disabled and OnReset does nothing.
    dlg.m_pMachine = dynamic_cast<CDispFast*>(r.dispenser);
    dlg.m_pColor = r.rec;
    dlg.m_pProduct = r.product;
    // Sets m_bInitialised, so exec does not fill the dialog a second time.
    dlg.OnInitDialog();
    return dlg.exec();
}
