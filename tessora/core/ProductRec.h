// One product of PROD.DAT, with the data that the matching-calculator link
// adds for it.
#pragma once

#include "platform/wintypes.h"

#include <string>

class CProductRec {
public:
    // The calculator's group and product are the two formulation texts.
    BOOL HasCalcGroup() const { return m_strFormulation[0].empty() ? FALSE : TRUE; }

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

    // Filled by the matching-calculator link.
    std::string& CalcGroup() { return m_strFormulation[0]; }
    std::string& CalcProduct() { return m_strFormulation[1]; }
    DWORD m_nCalcInfoLoaded = 0;
    int m_nCalcUnitDivisor = 0;
    int m_nCalcSizes = 0;
    DWORD m_dwCalcSizes[8] = {};
    std::string m_strCalcSizeUnit;
    int m_nCalcBases = 0;
    std::string m_strCalcBases[32];
    int m_nCalcColorants = 0;
    std::string m_strCalcColorants[32];
};
