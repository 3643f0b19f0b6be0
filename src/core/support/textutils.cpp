/*
 * Splits text into blank-separated, optionally quoted items and handles comments, continuation
 * backslashes and padding. takeItemOf is the core of takeItem and takeCommandItem: each call skips
 * leading blanks, takes one item and returns the rest, so callers loop until the rest is empty, as
 * itemsAfter does. Malformed quoting is reported through qWarning but still yields an item.
 */
#include "support/textutils.h"

#include <QDebug>

namespace {

// Upper bound of blanks() and so of the padding padRight adds.
constexpr int maxBlanks = 101;

qsizetype firstNonBlank(const QString &text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (!text.at(i).isSpace())
            return i;
    }
    return -1;
}

qsizetype firstBlank(const QString &text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text.at(i).isSpace())
            return i;
    }
    return -1;
}

} // namespace

namespace {

// takeItem, and with `doubledQuotes` the command lines' form of it, in which two double quotes
// inside a quoted item stand for one.
QString takeItemOf(const QString &text, QString &item, bool doubledQuotes)
{
    item.clear();
    const qsizetype start = firstNonBlank(text, 0);
    // An empty or all-blank text gives an empty item and an empty rest.
    if (start < 0)
        return QString();

    const QChar quote(u'"');
    if (text.at(start) == quote) {
        qsizetype end = text.indexOf(quote, start + 1);
        qsizetype from = start + 1;
        // Each doubled quote ends a piece: the text up to it plus one quote joins the item, and
        // the search resumes after the pair, so "say ""hi""" yields say "hi".
        while (doubledQuotes && end >= 0 && end + 1 < text.size() && text.at(end + 1) == quote) {
            item += QStringView(text).mid(from, end + 1 - from); // the text and one quote
            from = end + 2;
            end = text.indexOf(quote, from);
        }
        if (end < 0) {
            qWarning().noquote()
                << QStringLiteral(
                       "In a line [%1] item is started from quote but not ended by quote")
                       .arg(text);
            item += QStringView(text).mid(from);
            // With no closing quote the item takes everything after the opening quote and the rest
            // is empty, so a caller's loop ends.
            return QString();
        }
        item += QStringView(text).mid(from, end - from);
        return text.mid(end + 1);
    }

    const qsizetype end = firstBlank(text, start);
    QString rest;
    if (end < 0) {
        item = text.mid(start);
    } else {
        item = text.mid(start, end - start);
        // The rest keeps its leading blank; the next call skips it.
        rest = text.mid(end);
    }
    if (item.endsWith(quote)) {
        qWarning().noquote()
            << QStringLiteral("In a line [%1] item is started from not quote but ended by quote")
                   .arg(text);
    }
    return rest;
}

} // namespace

QString takeItem(const QString &text, QString &item)
{
    return takeItemOf(text, item, false);
}

QString takeCommandItem(const QString &text, QString &item)
{
    return takeItemOf(text, item, true);
}

QString quotedCommandItem(const QString &text)
{
    bool plain = !text.isEmpty();
    for (const QChar c : text) {
        if (c.isSpace() || c == u'#' || c == u'"' || c == u'\'')
            plain = false;
    }
    if (plain || text.isEmpty())
        return text;
    QString quoted = text;
    // E.g. a "b" becomes "a ""b""", the doubling that takeCommandItem undoes.
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString splitComment(const QString &text, QString &comment)
{
    // Double quotes and apostrophes both quote here, unlike item splitting; a quote ends only
    // at its own kind, so that an apostrophe inside a quoted item ("it's #1") does not end it.
    QChar openQuote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"' || c == u'\'') {
            if (openQuote.isNull())
                openQuote = c;
            else if (openQuote == c)
                openQuote = QChar();
        } else if (c == u'#' && openQuote.isNull()) {
            comment = text.mid(i + 1);
            return text.left(i);
        }
    }
    return text;
}

QString stripComment(const QString &text)
{
    QString comment;
    return splitComment(text, comment);
}

bool isBlankLine(const QString &text)
{
    return stripComment(text).simplified().isEmpty();
}

bool cutContinuation(QString &text)
{
    // Blanks after the backslash are allowed; whatever stands before it, blanks included, is kept.
    qsizetype last = text.size() - 1;
    while (last >= 0 && text.at(last).isSpace())
        --last;
    if (last < 0 || text.at(last) != u'\\')
        return false;
    text.truncate(last);
    return true;
}

bool startsWithKey(const QString &text, const QString &key)
{
    if (text.size() < key.size())
        return false;
    return QStringView(text).left(key.size()) == key;
}

QStringList itemsAfter(const QString &text, const QString &key)
{
    QStringList items;
    QString rest = text.mid(key.size());
    QString item;
    // A rest of only blanks still runs once more and adds an empty item: after the key, " a "
    // gives a and then an empty item.
    while (!rest.isEmpty()) {
        rest = takeItem(rest, item);
        items << item;
    }
    return items;
}

QString padRight(const QString &text, int width)
{
    if (text.size() >= width)
        return text;
    return text + blanks(int(width - text.size()));
}

QString blanks(int n)
{
    // A negative n gives no blanks; any n above 101 gives 101.
    return QString(qBound(0, n, maxBlanks), u' ');
}
