/*
 * Emits closed() on every close event before QFrame handles it.
 */
#include "widgets/closablebase.h"

#include <QCloseEvent>

ClosableBase::ClosableBase(QWidget *parent) : QFrame(parent) { }

void ClosableBase::closeEvent(QCloseEvent *e)
{
    emit closed();
    QFrame::closeEvent(e);
}
