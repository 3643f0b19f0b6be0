/*
 * Qt Test cases for the line-text helpers: splitting a line into blank-separated or quoted items,
 * cutting a '#' comment outside quotes, detecting blank and continued lines, matching a key prefix
 * and padding with blanks. Each `_data` slot fills a table of rows, and its paired slot fetches
 * one row, calls the free function and compares the results. Out parameters are preset to a marker
 * value, so a row can tell "written empty" from "left untouched". Rows that expect a logged
 * warning register it with `QTest::ignoreMessage` before the call.
 */
#include "support/textutils.h"

#include <QTest>

class TestTextUtils : public QObject
{
    Q_OBJECT

private slots:
    void takeItem_data();
    void takeItem();
    void takeItemSplitsWholeLine();
    void commandItemsKeepEveryText();
    void itemsAfterKeepsEmptyItems_data();
    void itemsAfterKeepsEmptyItems();
    void splitComment_data();
    void splitComment();
    void commentLeftAloneWithoutHash();
    void isBlankLine_data();
    void isBlankLine();
    void cutContinuation_data();
    void cutContinuation();
    void startsWithKey_data();
    void startsWithKey();
    void paddingAndBlanks();
};

// Warning texts that takeItem logs after "In a line [text] "; rows name the one they expect, and
// rows with an empty text expect none.
static const char startedFromQuote[] = "item is started from quote but not ended by quote";
static const char endedByQuote[] = "item is started from not quote but ended by quote";

void TestTextUtils::takeItem_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("warning"); // empty: none expected

    // Leading blanks are skipped, and the rest keeps the blank that ended the item.
    QTest::newRow("leading blanks") << "  abc def" << "abc" << " def" << "";
    // A closing quote ends the item even with no blank after it, so "c d" is the rest.
    QTest::newRow("quoted, text right after") << "\"a b\"c d" << "a b" << "c d" << "";
    QTest::newRow("empty quotes") << "\"\" x" << "" << " x" << "";
    QTest::newRow("last item") << "abc" << "abc" << "" << "";
    // A tab and U+3000 count as leading blanks; the no-break space U+00A0 ends the item and stays
    // at the start of the rest.
    QTest::newRow("tab and unicode blanks") << "\t\u3000abc\u00a0def" << "abc" << "\u00a0def"
                                            << "";
    QTest::newRow("empty") << "" << "" << "" << "";
    QTest::newRow("blanks only") << " \t  " << "" << "" << "";
    // With no closing quote the item runs to the end of the line, its trailing blanks included,
    // and a warning is logged.
    QTest::newRow("unclosed quote") << "\"abc" << "abc" << "" << startedFromQuote;
    QTest::newRow("unclosed quote keeps blanks") << " \"a b " << "a b " << "" << startedFromQuote;
    // A quote that was never opened stays inside the item and logs the other warning; the next row
    // shows that only the item actually taken is checked.
    QTest::newRow("closing quote only") << "abc\" def" << "abc\"" << " def" << endedByQuote;
    QTest::newRow("closing quote at end") << "x abc\"" << "x" << " abc\"" << "";
    // clang-format on
}

void TestTextUtils::takeItem()
{
    QFETCH(QString, text);
    QFETCH(QString, item);
    QFETCH(QString, rest);
    QFETCH(QString, warning);
    // `ignoreMessage` also makes the row fail if the message never comes, so it is registered only
    // when a warning is required.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("In a line [%1] %2").arg(text, warning)));
    // Preset so that rows expecting an empty item prove the out parameter is still overwritten.
    QString got = QStringLiteral("stale");
    QCOMPARE(::takeItem(text, got), rest);
    QCOMPARE(got, item);
}

void TestTextUtils::takeItemSplitsWholeLine()
{
    // The command parser's way: take items until the first empty one.
    QString rest = QStringLiteral("cmd  \"two words\" 3 \"\" after");
    QStringList items;
    QString item;
    // The loop cannot tell an empty quoted item "" from the end of the line, so splitting stops
    // there and " after" is left over.
    for (;;) {
        rest = ::takeItem(rest, item);
        if (item.isEmpty())
            break;
        items << item;
    }
    QCOMPARE(items, QStringList({"cmd", "two words", "3"}));
    QCOMPARE(rest, QStringLiteral(" after"));
}

void TestTextUtils::commandItemsKeepEveryText()
{
    // What a setup writes of a text, a command line reads back whole, comment and all.
    const QStringList texts = {"plain",      "a#b", " lead",      "trail ",  "two  blanks",
                               "say \"hi\"", "\"",  "\"\"",       "it's #1", "'#'",
                               "Fe–Ni 鉄",   "",    "\\share\\x", "end\\"};
    // Each text is quoted, put after a word and before a comment, then read back: stripComment
    // must cut only the trailing note, the first takeCommandItem takes "word" and the second must
    // return the text unchanged.
    for (const QString &text : texts) {
        const QString line = "word " + quotedCommandItem(text) + " # a note";
        QString item, word;
        const QString rest = takeCommandItem(stripComment(line), word);
        takeCommandItem(rest, item);
        QVERIFY2(item == text, qPrintable(line + " -> [" + item + "]"));
    }
    // Plain texts stand as they are, so that setups of such texts keep their bytes.
    QCOMPARE(quotedCommandItem("/data/set-1"), QStringLiteral("/data/set-1"));
    // A blank forces quotes around the text.
    QCOMPARE(quotedCommandItem("a b"), QStringLiteral("\"a b\""));
    // A quote inside the text is doubled within the surrounding quotes.
    QCOMPARE(quotedCommandItem("a\"b"), QStringLiteral("\"a\"\"b\""));
    // Outside command lines a quote still ends a quoted item.
    QString item;
    // takeItem does not treat a doubled quote as an escape: the item is "a" and the rest starts at
    // the second pair of quotes.
    QCOMPARE(::takeItem("\"a\"\"b\"", item), QStringLiteral("\"b\""));
    QCOMPARE(item, QStringLiteral("a"));
}

void TestTextUtils::itemsAfterKeepsEmptyItems_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("plain") << "Key= 1 2" << "Key=" << QStringList{"1", "2"};
    // Blanks after the last item give one empty item rather than none.
    QTest::newRow("trailing blanks give one empty item") << "Key=1 2  " << "Key="
                                                         << QStringList{"1", "2", ""};
    QTest::newRow("empty quoted item") << "K:\"\" x" << "K:" << QStringList{"", "x"};
    // A key followed by nothing, or a text shorter than the key, both give an empty list.
    QTest::newRow("nothing after key") << "Key=" << "Key=" << QStringList{};
    QTest::newRow("text shorter than key") << "Ke" << "Key=" << QStringList{};
    // clang-format on
}

void TestTextUtils::itemsAfterKeepsEmptyItems()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QStringList, items);
    QCOMPARE(itemsAfter(text, key), items);
}

void TestTextUtils::splitComment_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("comment");

    // The '#' inside quotes is code; the code keeps the blank before the comment's '#' and the
    // comment keeps the blank after it.
    QTest::newRow("hash inside quotes") << "key \"a#b\" # note" << "key \"a#b\" " << " note";
    // An apostrophe opens a quote that never closes, so the '#' is not a comment and the comment
    // stays at its preset "old".
    QTest::newRow("apostrophe opens a quote") << "it's # x" << "it's # x" << "old";
    // A quote ends only at its own kind: an apostrophe inside a quoted item is text.
    QTest::newRow("apostrophe inside double quotes") << "t \"it's #1\" # c" << "t \"it's #1\" " << " c";
    QTest::newRow("double quote inside apostrophes") << "t 'a\"#b' # c" << "t 'a\"#b' " << " c";
    QTest::newRow("unclosed double quote is not closed by an apostrophe")
        << "a \"b' # c" << "a \"b' # c" << "old";
    // Doubled quotes do not end the quoted item, so the '#' between them is code.
    QTest::newRow("doubled quotes inside a quoted item") << "t \"say \"\"#\"\"\" # c"
        << "t \"say \"\"#\"\"\" " << " c";
    QTest::newRow("hash first") << "#all comment" << "" << "all comment";
    // Only the first '#' outside quotes splits the line.
    QTest::newRow("second hash is comment text") << "a # b # c" << "a " << " b # c";
    // clang-format on
}

void TestTextUtils::splitComment()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    QFETCH(QString, comment);
    // Rows expecting "old" prove that splitComment writes the comment only when it finds one.
    QString gotComment = QStringLiteral("old");
    QCOMPARE(::splitComment(text, gotComment), code);
    QCOMPARE(gotComment, comment);
    // stripComment must agree with the code part returned by splitComment.
    QCOMPARE(stripComment(text), code);
}

void TestTextUtils::commentLeftAloneWithoutHash()
{
    QString comment = QStringLiteral("kept");
    QCOMPARE(::splitComment(QStringLiteral("no comment"), comment), QStringLiteral("no comment"));
    QCOMPARE(comment, QStringLiteral("kept"));
}

void TestTextUtils::isBlankLine_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("blank");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("blanks") << " \t " << true;
    // A line holding only a comment counts as blank, and a quoted '#' does not.
    QTest::newRow("comment only") << "   # just a note" << true;
    QTest::newRow("code") << " x # note" << false;
    QTest::newRow("quoted hash") << "\"#\"" << false;
    // clang-format on
}

void TestTextUtils::isBlankLine()
{
    QFETCH(QString, text);
    QFETCH(bool, blank);
    QCOMPARE(::isBlankLine(text), blank);
}

void TestTextUtils::cutContinuation_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("continued");
    QTest::addColumn<QString>("after");
    // A final backslash, with the blanks after it, makes the line continued; both are cut in place
    // and the blank before the backslash stays.
    QTest::newRow("backslash and blanks") << "abc \\  " << true << "abc ";
    // A backslash inside the text is not a continuation.
    QTest::newRow("backslash inside word") << "a\\b" << false << "a\\b";
    QTest::newRow("lone backslash") << "\\" << true << "";
    QTest::newRow("blanks only") << "   " << false << "   ";
    QTest::newRow("empty") << "" << false << "";
    // clang-format on
}

void TestTextUtils::cutContinuation()
{
    QFETCH(QString, text);
    QFETCH(bool, continued);
    QFETCH(QString, after);
    QCOMPARE(::cutContinuation(text), continued);
    QCOMPARE(text, after);
}

void TestTextUtils::startsWithKey_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("starts");
    QTest::newRow("match") << "Width=12" << "Width=" << true;
    QTest::newRow("other case") << "width=12" << "Width=" << false;
    QTest::newRow("shorter text") << "Wid" << "Width=" << false;
    // An empty key matches any text.
    QTest::newRow("empty key") << "x" << "" << true;
    // clang-format on
}

void TestTextUtils::startsWithKey()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(bool, starts);
    QCOMPARE(::startsWithKey(text, key), starts);
}

void TestTextUtils::paddingAndBlanks()
{
    const QString thirty(30, u'x');
    // padRight never shortens text that is already longer than the width.
    QCOMPARE(padRight(thirty, 25), thirty);
    QCOMPARE(padRight(QStringLiteral("ab"), 5), QStringLiteral("ab   "));
    // The padded width is capped at 101 characters, so asking for 500 gives 101.
    QCOMPARE(padRight(QString(), 500).size(), 101);
    QCOMPARE(blanks(3), QStringLiteral("   "));
    QCOMPARE(blanks(0), QString());
    // Zero and negative counts give an empty string, and 1000 is capped at 101 like padRight.
    QCOMPARE(blanks(-4), QString());
    QCOMPARE(blanks(1000), QString(101, u' '));
}

QTEST_APPLESS_MAIN(TestTextUtils)
#include "tst_textutils.moc"
