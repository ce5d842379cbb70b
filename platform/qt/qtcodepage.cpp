/*
 * Converts between Windows-1252 strings and QString by way of UTF-8, with explicit lengths in both
 * directions.
 */
#include "platform/codepage.h"

#include <QString>

namespace plat {

QString ToQ(std::string_view cp1252)
{
    std::string u = Cp1252ToUtf8(cp1252);
    return QString::fromUtf8(u.data(), qsizetype(u.size()));
}

std::string FromQ(const QString& s)
{
    QByteArray u = s.toUtf8();
    return Utf8ToCp1252(std::string_view(u.constData(), size_t(u.size())));
}

} // namespace plat
