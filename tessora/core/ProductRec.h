// One product of PROD.DAT, with the data that the matching-calculator link
// adds for it.
#pragma once

#include "platform/wintypes.h"

#include <string>

class CProductRec {
public:
    BOOL HasCalcGroup() const { return CalcGroup().empty() ? FALSE : TRUE; }

    int m_nIndex = -1; // position in the product list
    std::string m_strCode;   // COD; its colour archive is bin + COD + ".BIN"
    std::string m_strCodeVC; // COD_VC
    std::string m_strDescr;
    std::string m_strFlags;
    std::string m_strSizes[5]; // can sizes as text, in the product's unit
    std::string m_strFormulation[2];
    BOOL m_bWeight = FALSE; // "W" in FLAGS: quantities are weights
    int m_nGroup = 0;
    std::string m_strUnitDescr;
    double m_dUnit = 1.0;
    double m_dFraction = 1.0;
    std::string m_strFile;
    std::string m_strColorantPos;
    double m_dColorantPerc = 0; // COL_PERC / 100
    std::string m_strCategory;
    std::string m_strTrademark;

    // Filled by the matching-calculator link; its group and product are the
    // two formulation texts.
    std::string& CalcGroup() { return m_strFormulation[0]; }
    std::string& CalcProduct() { return m_strFormulation[1]; }
    const std::string& CalcGroup() const { return m_strFormulation[0]; }
    const std::string& CalcProduct() const { return m_strFormulation[1]; }
    DWORD CalcInfoLoaded = 0;
    int CalcUnitDivisor = 0;
    // The volume of the calculator's unit in the product's volume (cc), from
    // its product information; 0 when it names none: its unit is then the
    // product's.
    double CalcUnitSize = 0;
    int CalcSizeCount = 0;
    DWORD CalcSizes[8] = {};
    std::string CalcSizeUnit;
    int CalcBaseCount = 0;
    std::string CalcBases[32];
    int CalcColorantCount = 0;
    std::string CalcColorants[32];
};
