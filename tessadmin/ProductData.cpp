/*
 * Holds the product and colorant lists with their header rows as shared globals and maps them to
 * their two files. The load functions fill a list and its header, and WriteDataFile joins a header
 * and finished lines into one text and replaces the file with it. Paths are built anew on each
 * call, so they follow a change of the folders in modMain.
 */
#include "tessadmin/ProductData.h"

#include "tessadmin/Installation.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/modMain.h"

#include "platform/paths.h"

namespace kitdata {

std::vector<TessoraProd> Products;
std::string ProdHeader;
std::vector<TessoraColbase> Colorants;
std::string ColbaseHeader;

std::string ProdFile()
{
    return plat::FindPath(modMain::DatabaseDir + "PROD.DAT");
}

std::string ColbaseFile()
{
    return plat::FindPath(modMain::ColorantGroupDir + "COLBASE.DAT");
}

int LoadProducts()
{
    // The error text is dropped here; the caller gets only the count.
    std::string errors;
    return LoadProdFile(Products, ProdHeader, errors);
}

int LoadColorants()
{
    std::string errors;
    return LoadColbaseFile(Colorants, ColbaseHeader, errors);
}

std::string FileText(const std::string& header, const std::vector<std::string>& lines)
{
    // Counts two bytes for each CR LF, so the text is built in one allocation: a header of 10 and
    // two lines of 5 take 12 + 7 + 7 = 26 bytes.
    size_t size = header.size() + 2;
    for (const std::string& l : lines)
        size += l.size() + 2;
    std::string text;
    text.reserve(size);
    text += header;
    text += "\r\n";
    for (const std::string& l : lines) {
        text += l;
        text += "\r\n";
    }
    return text;
}

bool WriteDataFile(const std::string& path, const std::string& header, const std::vector<std::string>& lines)
{
    return KitWriteWhole(path, FileText(header, lines));
}

void Reset()
{
    Products.clear();
    Colorants.clear();
    ProdHeader.clear();
    ColbaseHeader.clear();
}

} // namespace kitdata
