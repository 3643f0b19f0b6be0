#include "widgets/readout.h"

#include <QLineEdit>
#include <QStyle>

#include <algorithm>

namespace ReadOut {

int widthFor(const QLineEdit *field, const QString &text)
{
    const QMargins m = field->textMargins();
    const int frame = field->hasFrame()
        ? 2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field)
        : 0;
    // QLineEdit keeps two pixels of its own on each side of the text, and one for the cursor.
    return field->fontMetrics().horizontalAdvance(text) + m.left() + m.right() + frame + 2 * 2 + 1;
}

void fit(QLineEdit *field, const QString &sample)
{
    const int w = widthFor(field, sample);
    field->setMinimumWidth(std::max(field->minimumWidth(), w));
    if (field->maximumWidth() < w)
        field->setMaximumWidth(w);
}

void show(QLineEdit *field, const QString &text)
{
    field->setText(text);
    field->setCursorPosition(0);
    field->setToolTip(text);
}

} // namespace ReadOut
