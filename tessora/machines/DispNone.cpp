/*
 * Registers the machine under NONE; flag D makes it unit-free whatever Unit and Fraction hold.
 */
#include "tessora/machines/DispNone.h"

#include "tessora/machines/MachineFactory.h"

TESSORA_REGISTER_MACHINE("NONE", []() -> CMachine* { return new CDispNone; });

BOOL CDispNone::IsUnitFree()
{
    if (HasFlagD())
        return TRUE;
    return m_dUnit == 1.0 && m_dFraction == 1.0;
}
