/*
 * Maps relative paths to SHA-256 hashes in memory and reads and writes them as a text list. Load
 * replaces the map, Set adds to it and Save writes it out; HashFile touches none of this and gives
 * a hash of the length Set demands. The installation folder must be passed with its trailing
 * slash, because the file name is appended directly.
 */
#include "setup/InstallManifest.h"

#include "platform/atomicfile.h"

#include <QCryptographicHash>
#include <QFile>

#include <strings.h>

#include <fstream>

bool CInstallManifest::NoCase::operator()(const std::string& a, const std::string& b) const
{
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

bool CInstallManifest::Load(const std::string& installation)
{
    // Cleared before the file is opened, so a failed Load leaves an empty list and not the
    // previous folder's.
    m_Hashes.clear();
    m_Loaded = false;
    std::ifstream f(installation + kFileName, std::ios::binary);
    if (!f)
        return false;
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // "<64 hex>  <path>"; anything else is not ours and says nothing.
        if (line.size() < 67 || line.compare(64, 2, "  ") != 0)
            continue;
        // The path starts at 66, after 64 hash characters and two blanks; a repeated path takes
        // the later hash.
        m_Hashes[line.substr(66)] = line.substr(0, 64);
    }
    m_Loaded = true;
    return true;
}

bool CInstallManifest::Save(const std::string& installation) const
{
    std::string text;
    for (const auto& [path, hash] : m_Hashes)
        text += hash + "  " + path + "\n";
    return plat::WriteFileAtomic(installation + kFileName, text);
}

const std::string* CInstallManifest::Find(const std::string& relative) const
{
    auto it = m_Hashes.find(relative);
    return it == m_Hashes.end() ? nullptr : &it->second;
}

void CInstallManifest::Set(const std::string& relative, const std::string& hash)
{
    // A name that would break its line is not listed: its file then counts
    // as the shop's, which keeps rather than loses it.
    if (hash.size() != 64 || relative.empty() || relative.find_first_of("\r\n") != std::string::npos)
        return;
    m_Hashes[relative] = hash;
}

std::string CInstallManifest::HashFile(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f))
        return {};
    return h.result().toHex().toStdString();
}
