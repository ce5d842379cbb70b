// The product and colorant lists the kit's pages edit, their files and
// their writing: PROD.DAT in the database folder, COLBASE.DAT in the
// colorant folder of the kit's language. An existing file is written under
// its own name (found in any case), a new one under the main program's
// upper-case name.
#pragma once

#include "tessadmin/TessoraColbase.h"
#include "tessadmin/TessoraProd.h"

#include <string>
#include <vector>

namespace kitdata {

extern std::vector<TessoraProd> Products;
extern std::string ProdHeader;
extern std::vector<TessoraColbase> Colorants;
extern std::string ColbaseHeader;

std::string ProdFile();
std::string ColbaseFile();

// Reads the file into the list and header (the default header when the
// file cannot be read); the number of records.
int LoadProducts();
int LoadColorants();

// The file's text: the header row and the lines, each ending in CR LF.
std::string FileText(const std::string& header, const std::vector<std::string>& lines);

// Replaces a data file whole: its old content stays until the new one is
// complete on the disk. False (the file as it was) on any failure.
bool WriteDataFile(const std::string& path, const std::string& header, const std::vector<std::string>& lines);

void Reset();

} // namespace kitdata
