#pragma once

#include <QChartView>
#include <QDialog>
#include <QList>
#include <QPointF>
#include <QWidget>

class QDoubleSpinBox;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
class QLabel;

// The figure of each trial of a centre scan against its centre: points joined in the order of
// the centres, the best (least) ringed in red. A click takes the centre of the nearest point.
// The figure of each trial of a centre scan against its centre: points joined in the order of
// the centres, the best (least) ringed in red. A click takes the centre of the nearest point.
class CorScanPlot : public QChartView
{
    Q_OBJECT

public:
    explicit CorScanPlot(QWidget *parent = nullptr);

    void clear();
    void addPoint(double cor, double figure);
    const QList<QPointF> &points() const { return m_points; } // (centre, figure), by centre
    // The centre of the least figure; NaN without points.
    double best() const;
    QSize sizeHint() const override { return {480, 340}; }
    // Where the point of `index` is drawn, in the view's coordinates.
    QPointF viewPointOf(int index) const;

signals:
    void centreChosen(double cor);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void replot();
    QList<QPointF> m_points;
    QLineSeries *line;
    QScatterSeries *dots;
    QScatterSeries *bestRing;
    QValueAxis *xAxis;
    QValueAxis *yAxis;
};

// "Centre Scan": the slice of "CT Proc. Ctrl" reconstructed at trial centres From .. To by
// Step on all workers; the pictures go to "CT Images" titled with their centre, the figures
// to the plot. Clicking a point, or "Use Best", sets that centre.
class CorScanDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CorScanDialog(QWidget *parent = nullptr);

    // The trial centres around `cor`, ±5 pixels by 0.5, unless the user has set others.
    void proposeAround(double cor);
    void setRange(double from, double to, double step);
    CorScanPlot *plot() const { return m_plot; }

signals:
    void startRequested(double from, double to, double step);
    void centreChosen(double cor);

public slots:
    // The scan has ended: the best centre is named.
    void scanEnded();

private:
    QDoubleSpinBox *from;
    QDoubleSpinBox *to;
    QDoubleSpinBox *step;
    QLabel *bestLabel;
    CorScanPlot *m_plot;
    bool userRange = false;
};
