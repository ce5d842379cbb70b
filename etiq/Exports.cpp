/*
 * Offers the label library as three C functions: load the fields, show the print dialog, drop the
 * fields. They share the object from App(), so ovInitialize comes first for the dialog to have
 * fields.
 */
#include "etiq/ovEtiq.h"

#include "etiq/LabelApp.h"
#include "etiq/LabelPrintDlg.h"
#include "platform/prompt.h"

#include <QApplication>
#include <QThread>

#include <cstdio>

#define OVETIQ_EXPORT __attribute__((visibility("default")))

extern "C" OVETIQ_EXPORT int ovInitialize(int languageId, const char* layoutFile, const char* textFile)
{
    return etiq::App().Initialize(languageId, layoutFile, textFile);
}

extern "C" OVETIQ_EXPORT int ovShowDialog(void* parent)
{
    // The cast also gives null for an application without widgets, which could not show a dialog.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        std::fputs("ovShowDialog: needs a QApplication and its thread\n", stderr);
        return -1;
    }
    auto* owner = static_cast<QWidget*>(parent);
    // Stays false when DoModal answers without running the callback, so the caller then gets 2, as
    // for a dialog closed without printing.
    bool printed = false;
    plat::DoModal(
        "CLabelPrintDlg",
        [&]() {
            etiq::CLabelPrintDlg dlg(owner);
            const int result = dlg.exec();
            printed = dlg.Printed();
            return result == QDialog::Accepted ? IDOK : IDCANCEL;
        },
        parent);
    return printed ? 1 : 2;
}

extern "C" OVETIQ_EXPORT int ovTerminate(void)
{
    etiq::App().RemoveFields();
    return etiq::App().FieldCount();
}
