/*
 * Checks that JsString makes a double-quoted JavaScript literal which its text cannot end early.
 * Fixed pairs pin the exact spelling; the kNasty texts are then searched for dangerous characters
 * and, where the script engine is built in, evaluated and compared with the original.
 */
#include "e2e/JsString.h"

#ifdef E2E_HAVE_JS_ENGINE
#include <QJSEngine>
#endif

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The NUL is appended as a QChar because inside a C string it would end the text.
const QString kNasty[] = {
    "2011",
    "it's",
    "a\"b",
    "x'),hit=1,('",
    "x\"),hit=1,(\"",
    "back\\slash\\",
    "two\nlines\r\n",
    "</script><script>hit=1</script>",
    "<!-- -->",
    QString("tab\tnul") + QChar(0) + "del\x7f",
    QString("line") + QChar(0x2028) + "sep" + QChar(0x2029),
    QString::fromUtf8("h\xC3\xA9llo \xE2\x82\xAC"),
    "",
};

} // namespace

TEST(JsString, WritesALiteralNothingCanBreakOutOf)
{
    struct Case {
        QString text, literal;
    } cases[] = {
        {"2011", "\"2011\""},   {"a\"b", "\"a\\\"b\""},     {"it's", "\"it\\u0027s\""},
        {"a\\b", "\"a\\\\b\""}, {"a\nb\r", "\"a\\nb\\r\""}, {"</script>", "\"\\u003c/script\\u003e\""},
        {"", "\"\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsString(c.text).toStdString(), c.literal.toStdString());
    for (const QString& text : kNasty) {
        QString lit = JsString(text);
        QString inside = lit.mid(1, lit.size() - 2);
        // Finds a quote after an even number of backslashes, which would close the literal: one
        // backslash escapes the quote, two are an escaped backslash followed by a bare quote.
        EXPECT_FALSE(inside.contains(QRegularExpression(R"((^|[^\\])(\\\\)*")"))) << lit.toStdString();
        for (QChar bad : {QChar('\n'), QChar('\r'), QChar('<'), QChar('>'), QChar('\''), QChar(0x2028)})
            EXPECT_FALSE(lit.contains(bad)) << lit.toStdString();
    }
}

#ifdef E2E_HAVE_JS_ENGINE
TEST(JsString, ReadsBackAsTheSameText)
{
    QJSEngine js;
    for (const QString& text : kNasty) {
        js.globalObject().setProperty("hit", 0);
        QJSValue v = js.evaluate("(function(){ return " + JsString(text) + "; })()");
        ASSERT_FALSE(v.isError()) << v.toString().toStdString();
        EXPECT_EQ(v.toString(), text) << JsString(text).toStdString();
        // Several texts carry hit=1, so a text that got out of its literal and ran would leave 1
        // here.
        EXPECT_EQ(js.globalObject().property("hit").toInt(), 0) << text.toStdString();
    }
}
#endif
