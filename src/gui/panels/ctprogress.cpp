/*
 * Runs a calculation one projection at a time: calcOne from current, and after each calcNext the
 * next index until total, then finishedCalcOneByOne.
 */
#include "panels/ctprogress.h"

void CtProgress::startCalcAll()
{
    emit calcAll();
}

void CtProgress::startCalcOneByOne()
{
    emit calcOne(current);
}

void CtProgress::calcNext()
{
    current += 1;
    if (current < total)
        emit calcOne(current);
    else
        emit finishedCalcOneByOne();
}
