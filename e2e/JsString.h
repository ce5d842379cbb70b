// Text as a JavaScript string literal, for test commands that build a script
// around an element id or a link: double-quoted, with quotes, backslashes,
// line ends, control characters and "<", ">", "&" escaped, so that the text
// can neither end the string nor an inline <script>.
#pragma once

#include <QString>

QString JsString(const QString& text);
