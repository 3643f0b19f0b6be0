#pragma once

#include <QString>

class QLineEdit;

// Number fields that show values: a field too narrow for its text shows the end of it, so
// "-0.00685511" would read "0685511". These give a field room for the numbers it holds and
// show every text from its beginning, with the whole text in the tool tip.
namespace ReadOut {

// A value as wide as read-outs get: the widest text of the 'g' format with six digits, a
// negative number below 1e-3 (as wide as "-1.23456e-05").
inline QString typicalNumber()
{
    return QStringLiteral("-0.000685511");
}

// At least as wide as sample; the maximum width grows with it where it is smaller.
void fit(QLineEdit *field, const QString &sample = typicalNumber());
// The pixel width a field needs to show text whole.
int widthFor(const QLineEdit *field, const QString &text);
// Sets text, keeps its beginning in view and puts the whole text in the tool tip.
void show(QLineEdit *field, const QString &text);

} // namespace ReadOut
