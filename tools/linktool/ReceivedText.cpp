/*
 * Collects the arrival in its own buffer, so a backspace uses up characters of the arrival before
 * it reaches into the box.
 */
#include "tools/linktool/ReceivedText.h"

QString AppendReceivedText(const QString& box, const QString& arrival)
{
    QString text = box.size() > kBoxLimit ? box.mid(kBoxTrimmed) : box;
    QString added;
    for (QChar c : arrival) {
        if (c == QChar(8)) {
            if (!added.isEmpty())
                added.chop(1);
            else if (!text.isEmpty())
                text.chop(1);
        } else {
            added += c;
        }
    }
    // Line ends come last, so a backspace above removes one CR and not half of a CR LF pair.
    added.remove(QChar('\n'));
    added.replace(QChar('\r'), QStringLiteral("\r\n"));
    return text + added;
}
