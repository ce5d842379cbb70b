// One colorant of COLBASE.DAT.
#pragma once

#include "platform/wintypes.h"

#include <string>

class CColorantRec {
public:
    std::string GetCode() const { return m_strCode; }

    std::string m_strCode;
    std::string m_strName;
    COLORREF m_crColor = 0; // screen colour from the colorant's CIELAB
    int m_bFlagW = 0;       // "W" in the flags column (a white)
    int m_bFlagP = 0;       // "P" in the flags column
    double m_dDensity = 1.0; // g/cc
    int m_nGroup = 0;
    std::string m_strText;
    // CIELAB as the file gives it (L*, a*, b*).
    double m_dLab[3] = {0, 0, 0};
};
