// A work folder with an empty Prices.mdb open, one product (INTMATT, group
// 1, a tenth of colorant) and two colorants of group 1 (BK, RO of density
// 0), and the texts of the price line.
#pragma once

#include "tessora/core/DaoDatabaseEx.h"
#include "tessora/core/FormulaRec.h"
#include "tessora/core/ProductRec.h"

#include "tessora/core/tests/DbTestFolder.h"

#include "platform/profile.h"

#include <memory>

// Gives price tests a database of their own and a small catalogue in memory to price against.
// SetUp creates the file and opens it, then fills the products, colorants and texts of app. Price
// adds or changes rows through SetPrice, Ini and Cfg write switches to two different files, and
// Formula returns a can that refers to the catalogue by index and code, so its prices depend on
// what SetUp put there.
class PriceTestFolder : public DbTestFolder {
protected:
    void SetUp() override
    {
        DbTestFolder::SetUp();
        dao::CDaoTableDefInfo main{"Main", {{"Version", dao::FieldType::Long, 0, false, "0", true}}};
        dao::CDaoTableDefInfo prices{"Prices",
                                     {{"Code", dao::FieldType::Text, 64, false, "", true},
                                      {"Product", dao::FieldType::Text, 64, false, "", true},
                                      {"Base", dao::FieldType::Text, 64, false, "", true},
                                      {"Size", dao::FieldType::Long, 0, false, "0", true},
                                      {"Group", dao::FieldType::Long, 0, false, "0", true},
                                      {"System", dao::FieldType::Text, 64, false, "", true}}};
        // One name and one price column for each list; indexes 0 to 11 stand for columns 1 to 12.
        // The default 0 makes a list that was given no price read as 0.
        for (int i = 1; i <= 12; ++i) {
            main.m_Fields.push_back({"Desc" + std::to_string(i), dao::FieldType::Text, 64, false, "", true});
            prices.m_Fields.push_back({"Price" + std::to_string(i), dao::FieldType::Double, 0, false, "0", true});
        }
        dao::CDaoDatabase::Create(work + "DATABASE/Prices.mdb", {main, prices});
        app.m_pPriceDb = std::make_shared<CDaoDatabaseEx>();
        app.m_pPriceDb->m_strPath = work + "DATABASE/Prices.mdb";
        app.m_pPriceDb->m_strErrorLog = work + "dbExErrors.log";
        ASSERT_TRUE(app.m_pPriceDb->Open());

        auto p = std::make_unique<CProductRec>();
        p->m_nIndex = 0;
        p->m_strCode = "INTMATT";
        p->m_nGroup = 1;
        // The colorant's tenth is taken off the base price: 1000 at 8.0 a litre costs 1000 * 8.0 *
        // 0.9 / 1000 = 7.2.
        p->m_dColorantPerc = 0.1;
        app.m_Products.push_back(std::move(p));
        // With weights, density 2.0 turns 10 of BK into 5 of volume; RO's 0 provides the case
        // where there is nothing to divide by.
        for (auto [code, density] : {std::pair{"BK", 2.0}, {"RO", 0.0}}) {
            auto c = std::make_unique<CColorantRec>();
            c->m_strCode = code;
            c->m_dDensity = density;
            c->m_nGroup = 1;
            app.m_Colorants.push_back(std::move(c));
        }
        app.m_Texts.SetText(242, "No base price");
        app.m_Texts.SetText(369, "Can %s %s");
        app.m_Texts.SetText(370, "Per unit %s %s");
        app.m_Texts.SetText(505, "Colorants %s %s, base %s %s");
        app.m_Texts.SetText(524, "Colorants %s + base %s = %s %s");
    }
    void Price(const char* code, const char* base, long size, int group, double price, int list = 0)
    {
        // A failed write is reported here but ends only this helper, not the calling test.
        ASSERT_TRUE(app.SetPrice(code, base, size, group, price, list));
    }
    void Ini(const char* key, const char* value)
    {
        WritePrivateProfileString("Options", key, value, app.m_strIniFile.c_str());
    }
    void Cfg(const char* key, const char* value)
    {
        WritePrivateProfileString("Options", key, value, app.m_strProfile.c_str());
    }
    // 1 litre of base P with 10 cc of BK (formula unit 1, fraction 1).
    CFormulaRec Formula(DWORD baseQty = 1000)
    {
        CFormulaRec f;
        // An index into app.m_Products, where SetUp put INTMATT first.
        f.m_nProduct = 0;
        SetRecText(f.m_Color.Base, "P");
        SetRecText(f.m_Color.BaseUnit, "L");
        f.m_Color.BaseQuantity = baseQty;
        SetRecText(f.m_Color.Dye[0], "BK");
        // With BK at 100.0 a litre, these 10 cost 100.0 * 10 / 1000 = 1.0.
        f.m_Color.Quantity[0] = 10;
        return f;
    }
};

