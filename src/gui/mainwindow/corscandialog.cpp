#include "mainwindow/corscandialog.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

CorScanPlot::CorScanPlot(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CorScanPlot"));
    setMinimumSize(300, 180);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Click a point to take its centre"));
}

void CorScanPlot::clear()
{
    m_points.clear();
    update();
}

void CorScanPlot::addPoint(double cor, double figure)
{
    const auto at = std::lower_bound(m_points.begin(), m_points.end(), cor,
                                     [](const QPointF &p, double c) { return p.x() < c; });
    m_points.insert(at, QPointF(cor, figure));
    update();
}

double CorScanPlot::best() const
{
    const auto least =
        std::min_element(m_points.cbegin(), m_points.cend(),
                         [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
    return least == m_points.cend() ? std::numeric_limits<double>::quiet_NaN() : least->x();
}

QRectF CorScanPlot::plotArea() const
{
    // Room for the axis titles and for half a centre label beyond each end of the axis.
    const QFontMetrics fm = fontMetrics();
    const int half = fm.horizontalAdvance(QStringLiteral("-00000.00")) / 2 + 4;
    const int left = std::max(2 * fm.height() + 8, half);
    const int top = fm.height() + 6;
    return QRectF(left, top, width() - left - half, height() - top - 2 * fm.height() - 10);
}

QList<QRectF> CorScanPlot::centreLabelRects() const
{
    QList<QRectF> rects;
    if (m_points.isEmpty())
        return rects;
    const QRectF area = plotArea();
    const QFontMetrics fm = fontMetrics();
    for (const auto &[value, at] : {std::pair{m_points.first().x(), area.left()},
                                    std::pair{m_points.last().x(), area.right()}}) {
        const double w = fm.horizontalAdvance(QString::number(value, 'g', 6)) + 6;
        // Centred under its end of the axis, moved in where the widget would cut it.
        const double x = std::clamp(at - w / 2, 0.0, std::max(0.0, width() - w));
        rects << QRectF(x, area.bottom() + 2, w, fm.height() + 2);
    }
    return rects;
}

void CorScanPlot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRectF area = plotArea();
    p.setPen(Qt::black);
    p.drawRect(area);
    const int line = fontMetrics().height() + 4;
    p.drawText(QRectF(0, height() - line, width(), line), Qt::AlignCenter,
               tr("centre of rotation [pixel]"));
    p.save();
    p.translate(line / 2.0 + 2, area.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-area.height() / 2, -line / 2.0, area.height(), line), Qt::AlignCenter,
               tr("dark arcs (least is sharpest)"));
    p.restore();
    if (m_points.isEmpty())
        return;
    double x0 = m_points.first().x(), x1 = m_points.last().x();
    double y0 = m_points.first().y(), y1 = y0;
    for (const QPointF &pt : m_points) {
        y0 = std::min(y0, pt.y());
        y1 = std::max(y1, pt.y());
    }
    if (x1 <= x0)
        x1 = x0 + 1;
    if (y1 <= y0)
        y1 = y0 + 1;
    auto toScreen = [&](const QPointF &pt) {
        return QPointF(area.left() + (pt.x() - x0) / (x1 - x0) * area.width(),
                       area.bottom() - (pt.y() - y0) / (y1 - y0) * area.height());
    };
    const QList<QRectF> labels = centreLabelRects();
    p.drawText(labels.at(0), Qt::AlignCenter, QString::number(x0, 'g', 6));
    p.drawText(labels.at(1), Qt::AlignCenter, QString::number(x1, 'g', 6));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 90, 200), 1.5));
    for (qsizetype i = 1; i < m_points.size(); ++i)
        p.drawLine(toScreen(m_points.at(i - 1)), toScreen(m_points.at(i)));
    p.setBrush(QColor(0, 90, 200));
    for (const QPointF &pt : m_points)
        p.drawEllipse(toScreen(pt), 3, 3);
    const double b = best();
    for (const QPointF &pt : m_points) {
        if (pt.x() != b)
            continue;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::red, 2));
        const QPointF at = toScreen(pt);
        p.drawEllipse(at, 7, 7);
        const QString text = QString::number(pt.x(), 'g', 6);
        const double w = fontMetrics().horizontalAdvance(text) + 6;
        p.drawText(
            QRectF(std::clamp(at.x() - w / 2, 0.0, std::max(0.0, width() - w)), 0, w, area.top()),
            Qt::AlignCenter, text);
        break;
    }
}

void CorScanPlot::mousePressEvent(QMouseEvent *event)
{
    if (m_points.isEmpty() || event->button() != Qt::LeftButton)
        return;
    const QRectF area = plotArea();
    const double x0 = m_points.first().x(), x1 = m_points.last().x();
    const double span = x1 > x0 ? x1 - x0 : 1;
    const double cor = x0 + (event->position().x() - area.left()) / area.width() * span;
    const auto nearest = std::min_element(m_points.cbegin(), m_points.cend(),
                                          [cor](const QPointF &a, const QPointF &b) {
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
    for (QDoubleSpinBox *box : {from, to, step}) {
        box->setDecimals(2);
        box->setRange(-100000, 100000);
        connect(box, &QDoubleSpinBox::editingFinished, this, [this] { userRange = true; });
    }
    from->setObjectName(QStringLiteral("ScanFrom"));
    to->setObjectName(QStringLiteral("ScanTo"));
    step->setObjectName(QStringLiteral("ScanStep"));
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

    connect(start, &QPushButton::clicked, this,
            [this] { emit startRequested(from->value(), to->value(), step->value()); });
    connect(m_plot, &CorScanPlot::centreChosen, this, &CorScanDialog::centreChosen);
    connect(useBest, &QPushButton::clicked, this, [this] {
        const double b = m_plot->best();
        if (!std::isnan(b))
            emit centreChosen(b);
    });
}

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
    userRange = true;
}

void CorScanDialog::scanEnded()
{
    const double b = m_plot->best();
    bestLabel->setText(std::isnan(b) ? tr("No slice was computed")
                                     : tr("Best centre: %1").arg(QString::number(b, 'g', 6)));
}
