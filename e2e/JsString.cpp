#include "e2e/JsString.h"

QString JsString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += '"';
    for (QChar c : text) {
        char16_t u = c.unicode();
        switch (u) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // "<" and ">" so that "</script>" and "<!--" cannot appear; "'"
            // and "&" so that the literal is safe in an HTML attribute too;
            // U+2028/9 end a line in older engines.
            if (u < 0x20 || u == 0x7f || u == '<' || u == '>' || u == '&' || u == '\'' || u == 0x2028 || u == 0x2029)
                out += QString("\\u%1").arg(unsigned(u), 4, 16, QChar('0'));
            else
                out += c;
        }
    }
    out += '"';
    return out;
}
