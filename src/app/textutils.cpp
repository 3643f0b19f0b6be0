/*
 * Splits line-oriented text into blank-separated items, cuts off "#" comments and trailing
 * backslash continuations, and pads text with blanks. takeItem is the building block: a caller
 * feeds the rest it returns back into it, as itemsAfter does, until the rest is empty. A blank is
 * whatever QChar::isSpace accepts.
 */
#include "textutils.h"

#include <QDebug>

namespace {

// Upper bound for blanks, and so for the padding padRight can add.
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

QString takeItem(const QString &text, QString &item)
{
    item.clear();
    const qsizetype start = firstNonBlank(text, 0);
    if (start < 0)
        return QString();

    const QChar quote(u'"');
    if (text.at(start) == quote) {
        // A quoted item runs to the next double quote, and the rest starts right after it even
        // without a blank: "a"b gives the item a and the rest b.
        const qsizetype end = text.indexOf(quote, start + 1);
        if (end < 0) {
            qWarning().noquote()
                << QStringLiteral(
                       "In a line [%1] item is started from quote but not ended by quote")
                       .arg(text);
            // Without a closing quote the item is everything after the opening one, and no text is
            // left over.
            item = text.mid(start + 1);
            return QString();
        }
        item = text.mid(start + 1, end - start - 1);
        return text.mid(end + 1);
    }

    const qsizetype end = firstBlank(text, start);
    QString rest;
    if (end < 0) {
        item = text.mid(start);
    } else {
        item = text.mid(start, end - start);
        rest = text.mid(end);
    }
    // Only warned about; the quote stays part of the item.
    if (item.endsWith(quote)) {
        qWarning().noquote()
            << QStringLiteral("In a line [%1] item is started from not quote but ended by quote")
                   .arg(text);
    }
    return rest;
}

QString splitComment(const QString &text, QString &comment)
{
    // Double quotes and apostrophes share one in-quote state here, unlike item splitting.
    bool inQuote = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"' || c == u'\'') {
            inQuote = !inQuote;
        } else if (c == u'#' && !inQuote) {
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
    // Trailing blanks give an empty last item: with key "key", "key a " yields a and then an empty
    // item, because the rest " " holds no item and takeItem returns an empty rest.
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
    // Example: padRight("ab", 5) appends blanks(3), giving "ab" followed by three blanks.
    return text + blanks(int(width - text.size()));
}

QString blanks(int n)
{
    return QString(qBound(0, n, maxBlanks), u' ');
}
