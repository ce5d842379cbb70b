// A control hosted as a child window: created by class identifier or
// ProgID through the automation factory, called by DISPID. The typed
// wrappers (CRowPanel40, CovDeltaGauge, COvCurveView) build on it.
#pragma once

#include "platform/automation.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <string>

class QPainter;

class CControlHost : public QObject {
    Q_OBJECT
public:
    explicit CControlHost(QObject* parent = nullptr);
    ~CControlHost() override;

    // Creates the control as a visible child of `parent` at `rect`; false
    // (with the reason on standard error) when the class is not registered
    // or its library cannot be loaded.
    bool CreateControl(const std::string& progIdOrClsid, QWidget* parent, const QRect& rect, int id);
    bool IsCreated() const { return m_object && m_window; }
    HRESULT LastError() const { return m_lastError; }
    QWidget* Widget() const { return m_window; }
    plat::automation::Object* Dispatch() const { return m_window ? m_object : nullptr; }
    void DestroyControl();
    // The "properties" verb: the control's property sheet.
    bool ShowProperties();
    // The view-object drawing into any painter (used for printing).
    bool Draw(QPainter& painter, const QRect& bounds);

protected:
    using Variant = plat::automation::Variant;
    Variant Get(DISPID id, std::vector<Variant> indexes = {}) const;
    bool Put(DISPID id, const Variant& value, std::vector<Variant> indexes = {});
    Variant Call(DISPID id, std::vector<Variant> args = {});
    Variant CallRef(DISPID id, std::vector<Variant>& args);
    std::int32_t GetLong(DISPID id, std::vector<Variant> indexes = {}) const;
    bool GetBool(DISPID id, std::vector<Variant> indexes = {}) const;
    std::string GetString(DISPID id, std::vector<Variant> indexes = {}) const;
    virtual void OnEvent(DISPID id, const std::string& name, const std::vector<Variant>& args);

private:
    plat::automation::Object* m_object = nullptr;
    QPointer<QWidget> m_window;
    HRESULT m_lastError = S_OK;
};
