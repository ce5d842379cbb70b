/*
 * Creates windows by class name from a registry and passes the screen from one to the next. Create
 * runs the factory and then FormLoad; HandOver builds on it and records the caller, so that the
 * new window can return there.
 */
#include "tessadmin/KitForm.h"

#include "tessadmin/KitHelpers.h"
#include "tessadmin/modMain.h"

#include "platform/paths.h"
#include "platform/prompt.h"

#include <QImage>

#include <map>

namespace {
// A local static is built at its first use, so windows can register during start-up whatever the
// order of initialization.
std::map<std::string, std::function<KitForm*()>>& Registry()
{
    static std::map<std::string, std::function<KitForm*()>> registry;
    return registry;
}
} // namespace

KitForm::KitForm(const char* name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    // Closing deletes the window, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
}

void KitForm::Register(const std::string& className, std::function<KitForm*()> factory)
{
    Registry()[className] = std::move(factory);
}

KitForm* KitForm::Create(const std::string& className)
{
    auto it = Registry().find(className);
    if (it == Registry().end())
        return nullptr;
    KitForm* form = it->second();
    form->FormLoad();
    return form;
}

KitForm* KitForm::HandOver(const std::string& className)
{
    KitForm* target = Create(className);
    if (!target) {
        plat::Beep();
        return nullptr;
    }
    // The caller is known only after FormLoad has run. The target is shown before this window
    // hides, so one of them stays on screen.
    target->m_pCaller = this;
    target->setGeometry(geometry());
    target->show();
    KitTrace("FORM " + className);
    hide();
    return target;
}

void KitForm::ShowAtMyPlace(QWidget* target)
{
    if (!target)
        return;
    target->move(pos());
    target->show();
    KitTrace("FORM " + target->objectName().toStdString());
}

QImage KitImage(const std::string& relative)
{
    return QImage(QString::fromStdString(plat::FindPath(modMain::KitDir + "IMAGES/" + relative)));
}
