/*
 * Moves one whole formula between a CFormulaRec and Custom.mdb. The Formula row goes through this
 * recordset itself, while the colour and its colorants are handed to a CCustomDbColor on the same
 * database and group, keyed by the formula's id. Writing and deleting put both halves in one
 * transaction, so the tables change together. A database exception ends here as a log line and a
 * FALSE or 0 answer.
 */
#include "tessora/core/CustomDbFormula.h"

#include "tessora/core/CustomDbColor.h"
#include "tessora/core/FormulaRec.h"
#include "tessora/core/TessoraApp.h"

using dao::CDaoException;
using dao::COleVariant;

BOOL CCustomDbFormula::ReadFormula(long id, CFormulaRec* formula)
{
    if (!formula)
        return FALSE;
    try {
        m_strFilter = "IDFormula=?";
        m_FilterParams = {COleVariant::FromLong(id)};
        Open();
        if (IsEOF()) {
            Close();
            return FALSE;
        }
        long version = ReadLong("Version");
        // A null Version reads as 0 and is refused like an unknown number.
        if (version != 1 && version != 2) {
            Close();
            return FALSE;
        }
        // Everything is filled into a copy, and the caller's record is assigned only after the
        // colour was read too. Members not set here keep the caller's values.
        CFormulaRec f = *formula;
        f.m_nVersion = int(version);
        f.m_nProduct = -1;
        std::string prodCode = ReadText("ProdCode");
        const CProductRec* product = nullptr;
        // The row holds the product's code, while the record holds its index in the loaded product
        // list. A code no longer in that list leaves -1, and the texts of the row are still read.
        if (!prodCode.empty())
            if (CTessoraApp* app = TheApp())
                for (int i = 0; i < app->GetProductCount(); ++i)
                    if (app->GetProduct(i)->m_strCode == prodCode) {
                        f.m_nProduct = i;
                        product = app->GetProduct(i);
                        break;
                    }
        double fraction = ReadDouble("Fraction");
        // A zero or null Fraction with a known product means that unit, fraction and weight all
        // come from the product. With a Fraction of 0.5, or without a known product, all three
        // come from the row, so the two sources are never mixed.
        if (product && fraction == 0) {
            f.m_dUnit = product->m_dUnit;
            f.m_dFraction = product->m_dFraction;
            f.m_bWeight = product->m_bWeight;
        } else {
            f.m_dUnit = ReadDouble("Unit");
            f.m_dFraction = fraction;
            f.m_bWeight = ReadLong("Weight") != 0;
        }
        // Either source may still give 0, which becomes the neutral factor 1.
        if (f.m_dFraction == 0)
            f.m_dFraction = 1.0;
        f.m_strProduct = ReadText("Product");
        f.m_strPack = ReadText("Tin");
        f.m_strCustomer = ReadText("Customer");
        f.m_strDate = ReadText("Date");
        f.m_strNote = ReadText("Note");
        f.m_nAlgorithm = int(ReadLong("Algorithm"));
        f.m_strMatchData = ReadText("MatchData");
        Close();
        CCustomDbColor color(m_pDatabase, m_nGroup);
        if (!color.ReadColor(id, &f.m_Color))
            return FALSE;
        *formula = f;
        return TRUE;
    } catch (const CDaoException& e) {
        LogError("CCustomDbFormula::ReadFormula", e);
        return FALSE;
    }
}

long CCustomDbFormula::WriteFormula(long id, const CFormulaRec* formula, const char* originalFile)
{
    if (!formula)
        return 0;
    bool began = false;
    try {
        // A formula is written whole or not at all.
        m_pDatabase->BeginTrans();
        // Set only once BeginTrans has returned, so the handler does not roll back a transaction
        // that never started.
        began = true;
        m_strFilter = "IDFormula=?";
        m_FilterParams = {COleVariant::FromLong(id)};
        Open();
        // Id 0 adds a row even if the filter should match one. An id without a row adds one as
        // well, and that row gets a new number from the counter, not the number asked for.
        bool found = id != 0 && !IsEOF();
        if (found)
            Edit();
        else
            AddNew();
        std::string prodCode;
        if (CTessoraApp* app = TheApp())
            if (formula->m_nProduct >= 0 && formula->m_nProduct < app->GetProductCount())
                prodCode = app->GetProduct(formula->m_nProduct)->m_strCode;
        SetFieldValue("Version", COleVariant::FromLong(formula->m_nVersion));
        SetFieldValue("Unit", COleVariant::FromDouble(formula->m_dUnit));
        SetFieldValue("Fraction", COleVariant::FromDouble(formula->m_dFraction));
        SetFieldValue("Weight", COleVariant::FromBool(formula->m_bWeight != 0));
        SetFieldValue("ProdCode", COleVariant::FromText(prodCode));
        SetFieldValue("Product", COleVariant::FromText(formula->m_strProduct));
        SetFieldValue("Tin", COleVariant::FromText(formula->m_strPack));
        SetFieldValue("Customer", COleVariant::FromText(formula->m_strCustomer));
        SetFieldValue("Date", COleVariant::FromText(formula->m_strDate));
        SetFieldValue("Note", COleVariant::FromText(formula->m_strNote));
        SetFieldValue("Algorithm", COleVariant::FromLong(formula->m_nAlgorithm));
        SetFieldValue("MatchData", COleVariant::FromText(formula->m_strMatchData));
        SetFieldValue("OriginalFile", COleVariant::FromText(originalFile ? originalFile : ""));
        Update();
        // The colour row needs the formula's id, so the Formula row has to be updated before
        // WriteColor. Callers must go on with the returned id, which differs from the one passed
        // when a row was added.
        long newId = found ? id : GetLastInsertedId();
        Close();
        CCustomDbColor color(m_pDatabase, m_nGroup);
        // A refused colour also takes back the Formula row just written.
        if (!color.WriteColor(newId, &formula->m_Color)) {
            m_pDatabase->Rollback();
            return 0;
        }
        m_pDatabase->CommitTrans();
        return newId;
    } catch (const CDaoException& e) {
        LogError("CCustomDbFormula::WriteFormula", e);
        Close();
        // The first error is already logged; a failing rollback is swallowed so that the caller
        // still gets its 0.
        if (began)
            try {
                m_pDatabase->Rollback();
            } catch (const CDaoException&) {
            }
        return 0;
    }
}

BOOL CCustomDbFormula::DeleteFormula(long id)
{
    bool began = false;
    try {
        m_pDatabase->BeginTrans();
        began = true;
        CCustomDbColor color(m_pDatabase, m_nGroup);
        // The colour goes first, and its failure ends the work before the Formula row is touched.
        if (!color.DeleteColor(id)) {
            m_pDatabase->Rollback();
            return FALSE;
        }
        m_strFilter = "IDFormula=?";
        m_FilterParams = {COleVariant::FromLong(id)};
        Open();
        // A missing Formula row is no error: the deletion of the colour is still committed and the
        // answer is TRUE.
        if (!IsEOF())
            Delete();
        Close();
        m_pDatabase->CommitTrans();
        return TRUE;
    } catch (const CDaoException& e) {
        LogError("CCustomDbFormula::DeleteFormula", e);
        Close();
        if (began)
            try {
                m_pDatabase->Rollback();
            } catch (const CDaoException&) {
            }
        return FALSE;
    }
}
