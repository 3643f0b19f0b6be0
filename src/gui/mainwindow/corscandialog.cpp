/*
 * Draws the figure of each centre-scan trial against its centre, and hosts that chart in a dialog
 * with range fields and buttons. CorScanPlot keeps m_points sorted by centre. Each addPoint
 * inserts a point in order and calls replot, which refills the line, dot and ring series and
 * resets the axes and title. A left click maps back to a centre value, snaps to the nearest point
 * and emits centreChosen, which the dialog forwards as its own signal. The dialog emits
 * startRequested with the spin-box values. proposeAround fills them only until the user edits a
 * field or setRange is called, and scanEnded writes best() into the label.
 */
#include "mainwindow/corscandialog.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

// The chart takes the series and axes when they are added below, and the view takes the chart in
// setChart.
CorScanPlot::CorScanPlot(QWidget *parent)
    : QChartView(parent),
      line(new QLineSeries),
      dots(new QScatterSeries),
      bestRing(new QScatterSeries),
      xAxis(new QValueAxis),
      yAxis(new QValueAxis)
{
    setObjectName(QStringLiteral("CorScanPlot"));
    setMinimumSize(300, 200);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Click a point to take its centre"));
    setRenderHint(QPainter::Antialiasing);
    auto *plot = new QChart;
    plot->legend()->hide();
    plot->setMargins(QMargins(4, 4, 4, 4));
    xAxis->setTitleText(tr("centre of rotation [pixel]"));
    yAxis->setTitleText(tr("dark arcs (least is sharpest)"));
    // The figures are small and of any sign: three digits read better than a row of zeros.
    yAxis->setLabelFormat(QStringLiteral("%.3g"));
    plot->addAxis(xAxis, Qt::AlignBottom);
    plot->addAxis(yAxis, Qt::AlignLeft);
    const QColor blue(0, 90, 200);
    line->setPen(QPen(blue, 1.5));
    dots->setColor(blue);
    dots->setBorderColor(blue);
    dots->setMarkerSize(7);
    bestRing->setColor(Qt::transparent);
    bestRing->setBorderColor(Qt::red);
    bestRing->setPen(QPen(Qt::red, 2));
    bestRing->setMarkerSize(16);
    // Each series must be in the chart before attachAxis is called. All three share both axes, so
    // positions mapped through `line` in viewPointOf and mousePressEvent hold for the dots and the
    // ring as well.
    for (QXYSeries *series : std::initializer_list<QXYSeries *>{line, dots, bestRing}) {
        plot->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }
    setChart(plot);
}

void CorScanPlot::clear()
{
    m_points.clear();
    replot();
}

void CorScanPlot::addPoint(double cor, double figure)
{
    // lower_bound keeps m_points sorted by x, and a repeated centre goes before the equal ones
    // already present. For example, with centres 10 and 11, adding 10.5 inserts at index 1.
    const auto at = std::lower_bound(m_points.begin(), m_points.end(), cor,
                                     [](const QPointF &p, double c) { return p.x() < c; });
    m_points.insert(at, QPointF(cor, figure));
    replot();
}

double CorScanPlot::best() const
{
    // min_element returns the first least figure, so on a tie the smaller centre wins because the
    // list is sorted.
    const auto least =
        std::min_element(m_points.cbegin(), m_points.cend(),
                         [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
    return least == m_points.cend() ? std::numeric_limits<double>::quiet_NaN() : least->x();
}

void CorScanPlot::replot()
{
    line->replace(m_points);
    dots->replace(m_points);
    bestRing->clear();
    // The title and ring are cleared first, so an empty list leaves neither behind.
    chart()->setTitle(QString());
    if (m_points.isEmpty())
        return;
    double x0 = m_points.first().x(), x1 = m_points.last().x();
    double y0 = m_points.first().y(), y1 = y0;
    for (const QPointF &pt : std::as_const(m_points)) {
        y0 = std::min(y0, pt.y());
        y1 = std::max(y1, pt.y());
    }
    // Half a step of room at the ends, so that the end points and the ring are drawn whole.
    const double dx = x1 > x0 ? (x1 - x0) / std::max<qsizetype>(2, m_points.size()) : 1;
    // Eight percent of the figure span sits above and below the points, so for figures 0.2 to 0.7
    // the axis runs from 0.16 to 0.74. Flat figures get ±1.
    const double dy = y1 > y0 ? (y1 - y0) * 0.08 : 1;
    xAxis->setRange(x0 - dx / 2, x1 + dx / 2);
    yAxis->setRange(y0 - dy, y1 + dy);
    const double b = best();
    for (const QPointF &pt : std::as_const(m_points)) {
        // Exact comparison works here because best() returns an x taken from this same list. The
        // ring goes on the first match only.
        if (pt.x() == b) {
            bestRing->append(pt);
            chart()->setTitle(tr("best centre %1").arg(QString::number(b, 'g', 6)));
            break;
        }
    }
}

QPointF CorScanPlot::viewPointOf(int index) const
{
    // An index outside the list makes value() give QPointF(0, 0). The chart position goes from
    // chart to scene to view coordinates.
    const QPointF scene = chart()->mapToPosition(m_points.value(index), line);
    return mapFromScene(chart()->mapToScene(scene));
}

void CorScanPlot::mousePressEvent(QMouseEvent *event)
{
    // Without points, or for any button but the left, the click goes to QChartView's own handling.
    if (m_points.isEmpty() || event->button() != Qt::LeftButton) {
        QChartView::mousePressEvent(event);
        return;
    }
    // The click is mapped from view to scene to chart coordinates and then to values on the line's
    // axes. Only the x value is used.
    const QPointF inChart = chart()->mapFromScene(mapToScene(event->position().toPoint()));
    const double cor = chart()->mapToValue(inChart, line).x();
    const auto nearest = std::min_element(m_points.cbegin(), m_points.cend(),
                                          [cor](const QPointF &a, const QPointF &b) {
                                              // The nearest point is chosen by distance along x
                                              // alone. On a tie, the earlier, smaller centre wins.
                                              return std::abs(a.x() - cor) < std::abs(b.x() - cor);
                                          });
    emit centreChosen(nearest->x());
}

CorScanDialog::CorScanDialog(QWidget *parent)
    : QDialog(parent),
      from(new QDoubleSpinBox),
      to(new QDoubleSpinBox),
      step(new QDoubleSpinBox),
      bestLabel(new QLabel),
      m_plot(new CorScanPlot)
{
    setObjectName(QStringLiteral("CorScanDialog"));
    setWindowTitle(tr("Centre Scan"));
    // Finishing an edit in any of the three boxes sets userRange, so later proposals from
    // proposeAround leave the user's values alone.
    for (QDoubleSpinBox *box : {from, to, step}) {
        box->setDecimals(2);
        box->setRange(-100000, 100000);
        connect(box, &QDoubleSpinBox::editingFinished, this, [this] { userRange = true; });
    }
    from->setObjectName(QStringLiteral("ScanFrom"));
    to->setObjectName(QStringLiteral("ScanTo"));
    step->setObjectName(QStringLiteral("ScanStep"));
    // The step gets its own range after the shared one set in the loop, so it can't be zero or
    // negative.
    step->setRange(0.01, 1000);
    step->setValue(0.5);
    auto *start = new QPushButton(tr("Start"));
    start->setObjectName(QStringLiteral("StartScan"));
    auto *useBest = new QPushButton(tr("Use Best"));
    useBest->setObjectName(QStringLiteral("UseBest"));
    bestLabel->setObjectName(QStringLiteral("BestCentre"));

    auto *range = new QHBoxLayout;
    for (const auto &[label, box] :
         {std::pair{tr("From"), from}, std::pair{tr("To"), to}, std::pair{tr("Step"), step}}) {
        range->addWidget(new QLabel(label));
        range->addWidget(box);
    }
    range->addWidget(start);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(bestLabel, 1);
    bottom->addWidget(useBest);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(range);
    layout->addWidget(m_plot, 1);
    layout->addLayout(bottom);

    // The current values are sent as they stand; the dialog itself does not compare From with To.
    connect(start, &QPushButton::clicked, this,
            [this] { emit startRequested(from->value(), to->value(), step->value()); });
    connect(m_plot, &CorScanPlot::centreChosen, this, &CorScanDialog::centreChosen);
    // "Use Best" emits nothing while the plot has no points, because best() is then NaN.
    connect(useBest, &QPushButton::clicked, this, [this] {
        const double b = m_plot->best();
        if (!std::isnan(b))
            emit centreChosen(b);
    });
}

// For cor 512, the fields become 507 to 517 by 0.5.
void CorScanDialog::proposeAround(double cor)
{
    if (userRange)
        return;
    from->setValue(cor - 5);
    to->setValue(cor + 5);
    step->setValue(0.5);
}

void CorScanDialog::setRange(double f, double t, double s)
{
    from->setValue(f);
    to->setValue(t);
    step->setValue(s);
    // A range set from code also counts as the user's, so proposeAround no longer replaces it.
    userRange = true;
}

void CorScanDialog::scanEnded()
{
    const double b = m_plot->best();
    // NaN from best() means no point was added during the scan.
    bestLabel->setText(std::isnan(b) ? tr("No slice was computed")
                                     : tr("Best centre: %1").arg(QString::number(b, 'g', 6)));
}
