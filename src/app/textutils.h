#pragma once

#include <QString>
#include <QStringList>

// Item splitting shared by every line-oriented text of the program: configuration, batch and
// setup files, ITEX headers, data-set directory listings and peer messages. Items are separated
// by blanks (any Unicode white space) and may be enclosed in double quotes; "#" outside quotes
// starts a comment.

// Splits off the next item of `text` into `item` and returns the rest of the text.
QString takeItem(const QString &text, QString &item);

// Returns the code part of `text`. The text after the first "#" outside double quotes and
// apostrophes goes to `comment`; without such a "#", `comment` is left as it was.
QString splitComment(const QString &text, QString &comment);
QString stripComment(const QString &text);

// True when the code part of `text` holds nothing but blanks.
bool isBlankLine(const QString &text);

// When the last non-blank character of `text` is a backslash, cuts `text` just before it and
// returns true; otherwise leaves `text` as it is and returns false.
bool cutContinuation(QString &text);

// Exact-case test whether `text` begins with `key`.
bool startsWithKey(const QString &text, const QString &key);

// The items of `text` after its first key.size() characters, empty items included.
QStringList itemsAfter(const QString &text, const QString &key);

// Pads `text` with blanks up to `width` characters (at most 101 blanks); never cuts it.
QString padRight(const QString &text, int width);

// `n` blanks, at most 101.
QString blanks(int n);
