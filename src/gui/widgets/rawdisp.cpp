/*
 * Adds a Clear Sel. button to the image display's control grid; it clears the selection and is
 * enabled only from a selectionMade until the next selectionCleared.
 */
#include "widgets/rawdisp.h"

#include <QGridLayout>
#include <QPushButton>

RawDisp::RawDisp(QWidget *parent) : ImgDispWPV(parent), clearSel(new QPushButton(tr("Clear Sel.")))
{
    clearSel->setObjectName(QStringLiteral("ClearSel"));
    clearSel->setToolTip(tr("Forget the selection made with Shift + drag (as Shift + right click "
                            "does); the regions and slice range it set stay"));
    // Disabled at first, since no selection exists yet.
    clearSel->setEnabled(false);
    controlLayout()->addWidget(clearSel, 1, 2, Qt::AlignLeft);
    connect(clearSel, &QPushButton::clicked, this, &ImgDisp::clearSelection);
    connect(this, &ImgDisp::selectionMade, clearSel, [this] { clearSel->setEnabled(true); });
    connect(this, &ImgDisp::selectionCleared, clearSel, [this] { clearSel->setEnabled(false); });
}
