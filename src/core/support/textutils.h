#pragma once

#include <QString>
#include <QStringList>

// Item splitting shared by every line-oriented text of the program: configuration, batch and
// setup files, ITEX headers, data-set directory listings and peer messages. Items are separated
// by blanks (any Unicode white space) and may be enclosed in double quotes; "#" outside quotes
// starts a comment.

// Splits off the next item of `text` into `item` and returns the rest of the text.
QString takeItem(const QString &text, QString &item);

// The same for command lines (batch, configuration and setup lines), where two double quotes
// inside a quoted item stand for one: "say ""hi""" is the item say "hi".
QString takeCommandItem(const QString &text, QString &item);

// A text as one item of a command line that takeCommandItem reads back whole: as it stands when
// it holds no blank, "#", double quote or apostrophe, else in double quotes with every double
// quote doubled. An empty text stays empty (a missing argument reads as empty text).
QString quotedCommandItem(const QString &text);

// Returns the code part of `text`. The text after the first "#" outside double quotes and
// apostrophes (a quote ends at the next quote of its own kind) goes to `comment`; without such
// a "#", `comment` is left as it was.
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
