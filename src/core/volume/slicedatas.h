#pragma once

#include "volume/slicedata.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>

// The data of one slice set of the 3D view: a stack of equally sized slices read from files,
// the value range of the whole stack and a small histogram of its values.
//
// It lives on its panel's loader thread. Between cleared() and loadFilesFinished() no other
// thread reads it; afterwards only the renderer writes, and only thLow and thHigh.
class SliceDatas : public QObject
{
    Q_OBJECT

public:
    explicit SliceDatas(QObject *parent = nullptr);

    int ss() const { return int(slices.size()); }
    // The value of pixel (x, y) of slice j; 0 outside the stack.
    double value(int j, int x, int y) const;

    // Deletes all slices, resets the fields and emits cleared().
    void clear();

    bool hasData = false;
    QList<SliceData> slices; // slice j is the j-th accepted file
    int sw = 0;
    int sh = 0;
    double dMin = 0;
    double dMax = 1;
    double thLow = 0; // window limits of the renderer, (dMin, dMax) after a load
    double thHigh = 1;
    bool histReady = false;
    int bins = 50;
    int histHeight = 100;
    QList<int> hist;
    double binWidth = 1;
    double histMax = 0;
    QImage histImage; // bins x histHeight

public slots:
    // Replaces the stack by the slices of the given files that can be read, have the size of
    // the first readable file and are not constant.
    void filesSelected(QStringList files);

signals:
    void cleared();
    void loadedNewFile(QString fname);
    void loadFilesFinished();

private:
    void buildHistogram();
};
