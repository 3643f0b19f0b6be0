/*
 * Loads a stack of slices from files and summarises it. filesSelected first calls clear, then
 * offers each file to the image, result data and slice text readers in that order, keeps the
 * slices that have the size of the first readable file and a value range that is not flat, and
 * widens the stack's dMin and dMax over them. After a load that kept at least one slice, the
 * window limits are set to that range and buildHistogram counts every value of every slice into
 * bins and draws them as a bar picture.
 */
#include "volume/slicedatas.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <limits>

SliceDatas::SliceDatas(QObject *parent) : QObject(parent)
{
    clear();
}

double SliceDatas::value(int j, int x, int y) const
{
    if (j < 0 || j >= slices.size())
        return 0;
    return slices[j].value(x, y);
}

void SliceDatas::clear()
{
    hasData = false;
    slices.clear();
    sw = 0;
    sh = 0;
    dMin = 0;
    dMax = 1;
    thLow = 0;
    thHigh = 1;
    histReady = false;
    bins = 50;
    histHeight = 100;
    hist.clear();
    binWidth = 1;
    histMax = 0;
    histImage = QImage();
    emit cleared();
}

void SliceDatas::filesSelected(QStringList files)
{
    clear();
    // These start at opposite extremes, so that the first accepted slice's vMin and vMax replace
    // them.
    dMin = std::numeric_limits<double>::max();
    dMax = -std::numeric_limits<double>::max();

    for (const QString &fname : std::as_const(files)) {
        SliceData slice;
        if (!readImageSlice(fname, slice) && !readResultDataSlice(fname, slice)
            && !readSliceTextSlice(fname, slice))
            continue;
        // The first readable file fixes the size, even when it is then refused as constant.
        if (sw <= 0) {
            sw = slice.width;
            sh = slice.height;
        } else if (slice.width != sw || slice.height != sh) {
            continue;
        }
        // Also refuses a data slice in which no value was stored, whose vMin and vMax still hold
        // their start values. Every kept slice thus has vMax > vMin, so dMax > dMin and binWidth
        // below is positive.
        if (!(slice.vMax > slice.vMin))
            continue;
        dMax = std::max(dMax, slice.vMax);
        dMin = std::min(dMin, slice.vMin);
        slices.append(std::move(slice));
        emit loadedNewFile(fname);
    }

    if (!slices.isEmpty()) {
        hasData = true;
        thLow = dMin;
        thHigh = dMax;
        buildHistogram();
    }
    emit loadFilesFinished();
}

void SliceDatas::buildHistogram()
{
    histReady = false;
    hist = QList<int>(bins, 0);
    // For example, with dMin 0, dMax 98 and 50 bins, binWidth is 2 and lowEdge is -1. A value of 3
    // gives q = 2 and falls in bin 2, which covers [3, 5) around its centre 4; dMax lands in the
    // last bin.
    binWidth = (dMax - dMin) / (bins - 1);
    // Bins are centred on dMin + k * binWidth.
    const double lowEdge = dMin - binWidth / 2;
    for (const SliceData &slice : std::as_const(slices)) {
        // Every kept slice has size sw x sh, so these bounds fit each of them.
        for (int y = 0; y < sh; ++y) {
            for (int x = 0; x < sw; ++x) {
                const double q = (slice.value(x, y) - lowEdge) / binWidth;
                // Decided in double before the conversion, so that no quotient, however wide
                // the range, is converted out of int range.
                const int k = !(q > 0) ? 0 : q >= bins ? bins - 1 : int(q);
                ++hist[k];
            }
        }
    }
    histMax = hist.isEmpty() ? 0 : *std::max_element(hist.cbegin(), hist.cend());

    histImage = QImage(bins, histHeight, QImage::Format_RGB32);
    histImage.fill(Qt::white);
    QPainter p(&histImage);
    p.setPen(QPen(QColor(0, 220, 160)));
    const int bottom = histHeight - 1;
    for (int i = 0; i < bins; ++i) {
        // Bar heights are scaled so that the fullest bin reaches the top row, and bins are one
        // pixel column each.
        const double h = histMax > 0 ? hist[i] / histMax : 0.0;
        p.drawLine(i, bottom, i, int(bottom - h * bottom));
    }
    p.end();
    histReady = true;
}
