/*
 * Creates a control through the automation factory, places its window in a parent and forwards
 * property and method calls to it by DISPID. The window's lifetime decides everything: Dispatch()
 * gives the object only while the window exists, so calls before creation or after the parent's
 * deletion fall through to false or an empty value. Events come back through a callback that
 * reaches the virtual OnEvent.
 */
#include "controls/host/ControlHost.h"

#include <QPainter>

#include <cstdio>

using namespace plat::automation;

CControlHost::CControlHost(QObject* parent) : QObject(parent) {}

CControlHost::~CControlHost()
{
    DestroyControl();
}

bool CControlHost::CreateControl(const std::string& progIdOrClsid, QWidget* parent, const QRect& rect, int id)
{
    // Lets one host be created again: the previous control goes first, so it is lost even if the
    // new one fails.
    DestroyControl();
    Object* obj = nullptr;
    m_lastError = plat::automation::CreateControl(progIdOrClsid, parent, &obj);
    if (FAILED(m_lastError) || !obj || !obj->Window()) {
        std::fprintf(stderr, "The control %s could not be created (0x%08X).\n", progIdOrClsid.c_str(),
                     unsigned(m_lastError));
        delete obj;
        // The factory can report success yet give no object or no window; E_FAIL keeps LastError()
        // from claiming success.
        if (SUCCEEDED(m_lastError))
            m_lastError = E_FAIL;
        return false;
    }
    m_object = obj;
    m_window = static_cast<QWidget*>(obj->Window());
    m_window->setObjectName(QString::number(id));
    m_window->setGeometry(rect);
    obj->Advise(
        [this](DISPID d, const std::string& name, const std::vector<Variant>& args) { OnEvent(d, name, args); });
    m_window->show();
    return true;
}

void CControlHost::DestroyControl()
{
    // The window owns the object; a parent may have deleted it already.
    if (m_window) {
        // The callback holds this host's pointer, so it is cleared before the window goes and no
        // event can arrive during the deletion.
        m_object->Advise({});
        delete m_window.data();
    }
    m_window = nullptr;
    m_object = nullptr;
}

bool CControlHost::ShowProperties()
{
    Object* o = Dispatch();
    return o && SUCCEEDED(o->DoVerb(OLEIVERB_PROPERTIES));
}

bool CControlHost::Draw(QPainter& painter, const QRect& bounds)
{
    Object* o = Dispatch();
    return o && SUCCEEDED(o->DrawTo(&painter, bounds.x(), bounds.y(), bounds.width(), bounds.height()));
}

Variant CControlHost::Get(DISPID id, std::vector<Variant> indexes) const
{
    Variant out;
    if (Object* o = Dispatch())
        o->GetProperty(id, out, std::move(indexes));
    return out;
}

bool CControlHost::Put(DISPID id, const Variant& value, std::vector<Variant> indexes)
{
    Object* o = Dispatch();
    return o && SUCCEEDED(o->PutProperty(id, value, std::move(indexes)));
}

Variant CControlHost::Call(DISPID id, std::vector<Variant> args)
{
    // args is a local copy, so values the control writes back are dropped here; CallRef keeps
    // them.
    return CallRef(id, args);
}

Variant CControlHost::CallRef(DISPID id, std::vector<Variant>& args)
{
    Variant out;
    if (Object* o = Dispatch())
        o->Call(id, args, &out);
    return out;
}

std::int32_t CControlHost::GetLong(DISPID id, std::vector<Variant> indexes) const
{
    // Starts at 0 so that the result is defined even when the conversion stores nothing.
    std::int32_t v = 0;
    ToLong(Get(id, std::move(indexes)), v);
    return v;
}

bool CControlHost::GetBool(DISPID id, std::vector<Variant> indexes) const
{
    bool v = false;
    ToBool(Get(id, std::move(indexes)), v);
    return v;
}

std::string CControlHost::GetString(DISPID id, std::vector<Variant> indexes) const
{
    std::string v;
    ToString(Get(id, std::move(indexes)), v);
    return v;
}

void CControlHost::OnEvent(DISPID, const std::string&, const std::vector<Variant>&) {}
