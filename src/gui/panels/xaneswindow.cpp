/*
 * A window for XANES analysis of a series of slices. The top fields are bindings to the session's
 * settings, Make Maps asks the session to start its runner, and each finished result is shown as a
 * chosen map, a spectrum and a shift table. The last good result is held in shown, and the map
 * chooser selects which of its arrays is drawn. A click or drag on the map analyses that point's
 * or region's spectrum into plotted, which the two charts and Export Spectrum read. Edited shifts
 * are written to a file named in the settings before the maps are made again.
 */
#include "panels/xaneswindow.h"

#include "io/resultfile.h"
#include "session/session.h"
#include "session/settings.h"
#include "spectra/xanestables.h"
#include "widgets/colorbar.h"
#include "widgets/imgdispwcbar.h"
#include "widgets/settingsbinding.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScatterSeries>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// Each chart gets exactly one horizontal and one vertical value axis, which fillChart relies on
// when it takes the first of each.
QChart *makeChart(const QString &yTitle)
{
    auto *chart = new QChart;
    auto *x = new QValueAxis;
    x->setTitleText(QObject::tr("energy [eV]"));
    x->setLabelFormat(QStringLiteral("%.0f"));
    auto *y = new QValueAxis;
    y->setTitleText(yTitle);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

// Replaces the chart's series by lines (or points) of (energies, values), skipping values that
// are not finite, and fits the axes to them.
struct Curve
{
    QString name;
    // Points at the caller's vector, which must outlive the fillChart call. The series keep their
    // own copies of the points.
    const std::vector<double> *values;
    bool points = false;
    QColor colour;
    Qt::PenStyle style = Qt::SolidLine;
};

void fillChart(QChart *chart, const std::vector<double> &energies, const std::vector<Curve> &curves)
{
    // Old series are removed so the chart holds only these curves, while the axes stay.
    chart->removeAllSeries();
    auto *x = static_cast<QValueAxis *>(chart->axes(Qt::Horizontal).first());
    auto *y = static_cast<QValueAxis *>(chart->axes(Qt::Vertical).first());
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (const Curve &c : curves) {
        QXYSeries *series = c.points ? static_cast<QXYSeries *>(new QScatterSeries)
                                     : static_cast<QXYSeries *>(new QLineSeries);
        series->setName(c.name);
        if (auto *scatter = qobject_cast<QScatterSeries *>(series))
            scatter->setMarkerSize(6);
        QPen pen(c.colour, 1.5, c.style);
        series->setPen(pen);
        series->setColor(c.colour);
        // A curve shorter than the energies is plotted as far as it goes. Non-finite samples are
        // dropped from both the series and the axis limits, so a line joins the points on either
        // side of them.
        for (size_t i = 0; i < energies.size() && i < c.values->size(); ++i) {
            const double v = (*c.values)[i];
            if (!std::isfinite(v))
                continue;
            series->append(energies[i], v);
            x0 = std::min(x0, energies[i]);
            x1 = std::max(x1, energies[i]);
            y0 = std::min(y0, v);
            y1 = std::max(y1, v);
        }
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    }
    // With no finite point, or only one distinct energy, the x axis keeps its previous range.
    if (x0 < x1)
        x->setRange(x0, x1);
    if (y0 <= y1) {
        // A flat curve gets a fixed margin of 0.5. Example: values from 2 to 4 give a pad of 0.1
        // and the range 1.9 to 4.1.
        const double pad = y1 > y0 ? 0.05 * (y1 - y0) : 0.5;
        y->setRange(y0 - pad, y1 + pad);
    }
}

QString valueText(double v)
{
    // Non-finite values print as a dash in titles and legends.
    return std::isfinite(v) ? QString::number(v, 'g', 5) : QStringLiteral("-");
}

bool writeText(const QString &path, const QByteArray &text)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        qWarning().noquote() << QStringLiteral("Can not write : ") + path;
        return false;
    }
    return true;
}

} // namespace

XanesWindow::XanesWindow(Session *session, QWidget *parent)
    : QWidget(parent, Qt::Window),
      session(session),
      display(new ImgDispWCBar),
      mapChooser(new QComboBox),
      status(new QLabel),
      seriesDir(new QLineEdit),
      pattern(new QLineEdit),
      sliceField(new QLineEdit),
      edgeField(new QLineEdit),
      references(new QListWidget),
      makeMaps(new QPushButton(tr("Make Maps"))),
      shiftTable(new QTableWidget(0, 4)),
      absorbanceChart(makeChart(tr("absorbance"))),
      normalisedChart(makeChart(tr("normalised"))),
      absorbanceView(new QChartView(absorbanceChart)),
      normalisedView(new QChartView(normalisedChart))
{
    setObjectName(QStringLiteral("XanesWindow"));
    setWindowTitle(tr("XANES Maps"));
    Settings *st = session->settings();

    // The series and the analysis: views of the settings.
    seriesDir->setObjectName(QStringLiteral("XanesDir"));
    pattern->setObjectName(QStringLiteral("XanesPattern"));
    pattern->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("s-*eV-*.tiff")) + 16);
    sliceField->setObjectName(QStringLiteral("XanesSlice"));
    edgeField->setObjectName(QStringLiteral("XanesEdge"));
    for (QLineEdit *field : {sliceField, edgeField})
        field->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000.0")) + 12);
    // Fields and settings update each other through these bindings. The window's actions read the
    // settings, except chooseSeries, which opens its dialog at the folder shown in the field.
    Bind::text(st, Settings::XanesDir, seriesDir);
    Bind::text(st, Settings::XanesPattern, pattern);
    Bind::number(st, Settings::XanesSlice, sliceField);
    Bind::number(st, Settings::XanesEdge, edgeField);
    auto *browse = new QPushButton(tr("Select"));
    browse->setObjectName(QStringLiteral("XanesSelectDir"));
    connect(browse, &QPushButton::clicked, this, &XanesWindow::chooseSeries);
    makeMaps->setObjectName(QStringLiteral("XanesExec"));
    // The session starts the run from its settings, and the window learns of it through the
    // runner's started and finished signals.
    connect(makeMaps, &QPushButton::clicked, this, [this] { this->session->startXanes(); });

    references->setObjectName(QStringLiteral("XanesReferences"));
    references->setMaximumHeight(4 * fontMetrics().height() + 8);
    auto showReferences = [this, st] {
        references->clear();
        const QStringList refs = st->value(Settings::XanesReferences).toStringList();
        // XanesReferences holds names and files in alternating entries, and an unpaired last entry
        // is not listed. Example: [a, a.nor, b, b.txt] gives the rows "a : a.nor" and "b : b.txt".
        for (qsizetype k = 0; k + 1 < refs.size(); k += 2)
            references->addItem(refs.at(k) + QStringLiteral(" : ") + refs.at(k + 1));
    };
    showReferences();
    // Only changes to the references key rebuild the list.
    connect(st, &Settings::changed, this, [showReferences](Settings::Key key) {
        if (key == Settings::XanesReferences)
            showReferences();
    });
    auto *addRef = new QPushButton(tr("Add Reference"));
    addRef->setObjectName(QStringLiteral("XanesAddReference"));
    connect(addRef, &QPushButton::clicked, this, &XanesWindow::addReference);
    auto *clearRefs = new QPushButton(tr("Clear"));
    clearRefs->setObjectName(QStringLiteral("XanesClearReferences"));
    // Clear restores the key's default, and the list follows through the changed signal.
    connect(clearRefs, &QPushButton::clicked, this, [st] { st->reset(Settings::XanesReferences); });

    auto *series = new QGridLayout;
    series->addWidget(new QLabel(tr("Series")), 0, 0);
    series->addWidget(seriesDir, 0, 1, 1, 3);
    series->addWidget(pattern, 0, 4);
    series->addWidget(browse, 0, 5);
    series->addWidget(new QLabel(tr("Slice")), 1, 0);
    auto *numbers = new QHBoxLayout;
    numbers->addWidget(sliceField);
    numbers->addSpacing(12);
    numbers->addWidget(new QLabel(tr("Edge [eV]")));
    numbers->addWidget(edgeField);
    numbers->addStretch();
    series->addLayout(numbers, 1, 1, 1, 4);
    series->addWidget(makeMaps, 1, 5);
    series->addWidget(new QLabel(tr("References")), 2, 0, Qt::AlignTop);
    series->addWidget(references, 2, 1, 1, 4);
    auto *refButtons = new QVBoxLayout;
    refButtons->addWidget(addRef);
    refButtons->addWidget(clearRefs);
    refButtons->addStretch();
    series->addLayout(refButtons, 2, 5);
    series->setColumnStretch(1, 1);

    // The map and its chooser.
    mapChooser->setObjectName(QStringLiteral("XanesMapChooser"));
    display->setObjectName(QStringLiteral("XanesMap"));
    display->setMinimumSize(320, 320);
    status->setObjectName(QStringLiteral("XanesStatus"));
    status->setWordWrap(true);
    // Choosing another map or changing the colour bar redraws from the result currently held.
    connect(mapChooser, &QComboBox::currentTextChanged, this, [this] { redrawMap(); });
    connect(display, &ImgDispWCBar::newBar, this, [this] { redrawMap(); });
    // A click is mapped to the pixel that contains it by flooring both coordinates.
    connect(display, &ImgDisp::selectedAPoint, this,
            [this](double x, double y) { plotPoint(int(std::floor(x)), int(std::floor(y))); });
    // A dragged rectangle covers each pixel it touches. Left and top are floored, while right and
    // bottom are rounded up and then reduced by one to give the last pixel included. Example: 2.3
    // to 5.0 across gives pixels 2 through 4.
    connect(display, &ImgDisp::selectionMade, this, [this](const QRectF &r) {
        plotRegion(QRect(QPoint(int(std::floor(r.left())), int(std::floor(r.top()))),
                         QPoint(int(std::ceil(r.right())) - 1, int(std::ceil(r.bottom())) - 1)));
    });
    auto *mapBox = new QVBoxLayout;
    auto *chooserRow = new QHBoxLayout;
    chooserRow->addWidget(new QLabel(tr("Map")));
    chooserRow->addWidget(mapChooser, 1);
    mapBox->addLayout(chooserRow);
    mapBox->addWidget(display, 1);
    mapBox->addWidget(status);

    // The spectra and the shifts.
    absorbanceView->setObjectName(QStringLiteral("XanesAbsorbancePlot"));
    normalisedView->setObjectName(QStringLiteral("XanesNormalisedPlot"));
    for (QChartView *view : {absorbanceView, normalisedView}) {
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumSize(360, 220);
    }
    shiftTable->setObjectName(QStringLiteral("XanesShifts"));
    shiftTable->setHorizontalHeaderLabels({tr("Energy [eV]"), tr("DX"), tr("DY"), tr("DZ")});
    shiftTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    shiftTable->verticalHeader()->hide();
    shiftTable->setMinimumHeight(6 * fontMetrics().height());
    auto *applyShifts = new QPushButton(tr("Apply Shifts"));
    applyShifts->setObjectName(QStringLiteral("XanesApplyShifts"));
    applyShifts->setToolTip(tr("Write the shifts as listed and make the maps with them"));
    // The maps are made again only when the table was valid and its file was written.
    connect(applyShifts, &QPushButton::clicked, this, [this] {
        if (applyShiftTable())
            this->session->startXanes();
    });
    auto *registerAgain = new QPushButton(tr("Register"));
    registerAgain->setObjectName(QStringLiteral("XanesRegister"));
    registerAgain->setToolTip(tr("Find the shifts by registration again"));
    // Register drops any shift file from the settings and turns alignment on, so the next Make
    // Maps registers again. It does not start a run itself.
    connect(registerAgain, &QPushButton::clicked, this, [st] {
        st->reset(Settings::XanesShiftsFile);
        st->set(Settings::XanesAlign, true);
    });
    auto *exportSpectrumButton = new QPushButton(tr("Export Spectrum"));
    exportSpectrumButton->setObjectName(QStringLiteral("XanesExportSpectrum"));
    connect(exportSpectrumButton, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getSaveFileName(this, tr("Export Spectrum"), {}, tr("Text (*.txt *.dat)"));
        if (!path.isEmpty())
            exportSpectrum(path);
    });
    auto *exportFractionsButton = new QPushButton(tr("Export Fractions"));
    exportFractionsButton->setObjectName(QStringLiteral("XanesExportFractions"));
    connect(exportFractionsButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, tr("Export Fractions"), {},
                                                          tr("Text (*.txt *.dat)"));
        if (!path.isEmpty())
            exportFractions(path);
    });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(applyShifts);
    buttons->addWidget(registerAgain);
    buttons->addStretch();
    buttons->addWidget(exportSpectrumButton);
    buttons->addWidget(exportFractionsButton);
    auto *plots = new QSplitter(Qt::Vertical);
    plots->addWidget(absorbanceView);
    plots->addWidget(normalisedView);
    plots->addWidget(shiftTable);
    auto *right = new QVBoxLayout;
    right->addWidget(plots, 1);
    right->addLayout(buttons);

    auto *body = new QHBoxLayout;
    body->addLayout(mapBox, 1);
    body->addLayout(right, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(series);
    layout->addLayout(body, 1);

    XanesRunner *runner = session->xanesRunner();
    // Make Maps stays disabled during a run. showResult enables it on every finish, even one that
    // brings no result.
    connect(runner, &XanesRunner::started, this, [this] {
        makeMaps->setEnabled(false);
        status->setText(tr("Making the maps ..."));
    });
    connect(runner, &XanesRunner::finished, this, &XanesWindow::showResult);
    // A window opened after a run shows that run's result at once.
    if (runner->last())
        showResult(runner->last());
    resize(1100, 700);
}

XanesWindow::~XanesWindow() = default;

void XanesWindow::chooseSeries()
{
    const QString dir =
        QFileDialog::getExistingDirectory(this, tr("Series of slices"), seriesDir->text());
    if (!dir.isEmpty())
        session->settings()->set(Settings::XanesDir, dir);
}

void XanesWindow::addReference()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Reference spectrum"), {},
                                                      tr("Text (*.txt *.dat *.nor);;All (*)"));
    if (file.isEmpty())
        return;
    // The name goes into the name of its map file.
    QString name = QFileInfo(file).completeBaseName();
    // Every character other than a letter, digit, underscore, dot or plus becomes an underscore.
    // Example: "Fe oxide (ref)" gives "Fe_oxide__ref_".
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.+]")), QStringLiteral("_"));
    // The complete base name is empty for a file such as ".txt", hence the fallback name.
    if (name.isEmpty())
        name = QStringLiteral("reference");
    addXanesReference(*session->settings(), name, file);
}

void XanesWindow::showResult(std::shared_ptr<const XanesResult> result)
{
    makeMaps->setEnabled(true);
    // A failed run keeps the previous good result on display and only reports the error.
    if (!result)
        return;
    if (!result->ok) {
        status->setText(tr("No maps: %1").arg(result->error));
        return;
    }
    shown = std::move(result);
    const XanesMaps &m = shown->shown.maps;
    // The map shown before stays chosen when the new result still offers it.
    const QString before = mapName();
    QStringList names = {QStringLiteral("edge_jump"), QStringLiteral("e0"),
                         QStringLiteral("whiteline_energy"), QStringLiteral("whiteline_height")};
    for (const QString &n : m.names)
        names << QStringLiteral("fraction-") + n;
    // The R-factor map is offered only when there are reference names.
    if (!m.names.empty())
        names << QStringLiteral("rfactor");
    {
        // Signals are blocked so that rebuilding the chooser does not redraw from a half-filled
        // list. redrawMap is called once below.
        const QSignalBlocker quiet(mapChooser);
        mapChooser->clear();
        mapChooser->addItems(names);
        // A fraction is what people look for first.
        const QString wanted = names.contains(before)
            ? before
            : (m.names.empty() ? names.first() : QStringLiteral("fraction-") + m.names.front());
        mapChooser->setCurrentText(wanted);
    }
    // The point count is a 64-bit product, so large maps do not overflow int.
    status->setText(tr("Slice %1: %2 energies, %3 of %4 points masked")
                        .arg(shown->shown.slice)
                        .arg(shown->shown.energies.size())
                        .arg(m.maskedCount)
                        .arg(qint64(m.width) * m.height));
    display->resetScale();
    redrawMap();
    fillShiftTable();
    // Until a point is chosen, the one with the largest edge jump: a spectrum with an edge.
    const std::vector<float> &jump = m.edgeJump;
    // The search starts at the middle point, and the negated comparison lets any finite value
    // replace a NaN there. Ties keep the earlier choice. Example: jumps [0.2, 0.7, NaN, 0.5] start
    // at index 2 (NaN), move to 0, then 1, and end at 1.
    size_t best = jump.size() / 2;
    for (size_t i = 0; i < jump.size(); ++i) {
        if (std::isfinite(jump[i]) && !(jump[i] <= jump[best]))
            best = i;
    }
    // The flat index is split into column and row by the map width.
    if (m.width > 0)
        plotPoint(int(best % size_t(m.width)), int(best / size_t(m.width)));
}

QString XanesWindow::mapName() const
{
    return mapChooser->currentText();
}

void XanesWindow::chooseMap(const QString &name)
{
    mapChooser->setCurrentText(name);
}

const std::vector<float> *XanesWindow::currentMap() const
{
    if (!shown)
        return nullptr;
    const XanesMaps &m = shown->shown.maps;
    const QString name = mapName();
    // Names are matched against the texts showResult put in the chooser. An unknown name yields
    // null, which redrawMap ignores.
    if (name == QLatin1String("edge_jump"))
        return &m.edgeJump;
    if (name == QLatin1String("e0"))
        return &m.e0;
    if (name == QLatin1String("whiteline_energy"))
        return &m.whiteLineEnergy;
    if (name == QLatin1String("whiteline_height"))
        return &m.whiteLineHeight;
    if (name == QLatin1String("rfactor"))
        return &m.rfactor;
    // Fraction maps pair with reference names by index, and only indices present in both lists are
    // matched.
    for (size_t k = 0; k < m.names.size() && k < m.fractions.size(); ++k) {
        if (name == QStringLiteral("fraction-") + m.names[k])
            return &m.fractions[k];
    }
    return nullptr;
}

void XanesWindow::redrawMap()
{
    const std::vector<float> *map = currentMap();
    if (!map || map->empty())
        return;
    const XanesMaps &m = shown->shown.maps;
    ColorBar *bar = display->cBar();
    // A fixed colour bar keeps its limits. Otherwise the limits are fitted to the finite values,
    // and a flat map gets a span of 1.
    if (!bar->isFixed()) {
        float lo = INFINITY, hi = -INFINITY;
        for (float v : *map) {
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        if (lo <= hi) {
            // The bar's signals are blocked so the limit changes are not reported while the map is
            // being redrawn.
            const QSignalBlocker quiet(bar);
            bar->setMinV(lo);
            bar->setMaxV(hi > lo ? hi : lo + 1);
        }
    }
    // Masked points in dark blue, so that they are not taken for the lowest value.
    const QRgb masked = qRgb(30, 40, 110);
    QImage img(m.width, m.height, QImage::Format_RGB32);
    for (int y = 0; y < m.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < m.width; ++x) {
            // Maps are stored row by row, with width values per row.
            const float v = (*map)[size_t(y) * m.width + x];
            const int g = bar->valueToGray(v);
            line[x] = std::isfinite(v) ? qRgb(g, g, g) : masked;
        }
    }
    display->setImage(img);
}

void XanesWindow::plotPoint(int x, int y)
{
    if (!shown)
        return;
    const XanesSliceResult &s = shown->shown;
    // Points outside the slice, such as a click beyond the image, are ignored.
    if (x < 0 || y < 0 || x >= s.width || y >= s.height)
        return;
    // The spectrum at a point is that pixel's value in each energy's image, in the order of the
    // energies.
    std::vector<double> mu(s.images.size());
    for (size_t e = 0; e < mu.size(); ++e)
        mu[e] = s.images[e][size_t(y) * s.width + x];
    plotSpectrum(mu, tr("point (%1, %2)").arg(x).arg(y));
}

void XanesWindow::plotRegion(const QRect &rect)
{
    if (!shown)
        return;
    // normalized gives a rectangle with non-negative width and height, while the title below still
    // shows the corners as given.
    const QRect r = rect.normalized();
    std::vector<double> mu;
    QString error;
    // The region's mean spectrum comes from the slice stack. A failure, with its message in error,
    // is shown in the status line and leaves the charts as they were.
    if (!xanesRegionSpectrum(shown->shown.stack(), r.left(), r.top(), r.width(), r.height(), &mu,
                             &error)) {
        status->setText(error);
        return;
    }
    plotSpectrum(mu,
                 tr("mean from (%1, %2) to (%3, %4)")
                     .arg(rect.left())
                     .arg(rect.top())
                     .arg(rect.right())
                     .arg(rect.bottom()));
}

void XanesWindow::plotSpectrum(const std::vector<double> &mu, const QString &title)
{
    QString error;
    XanesSpectrum s;
    const std::vector<double> &energies = shown->shown.energies;
    // A spectrum that cannot be analysed leaves the previous plot and its export data in place.
    if (!analyseSpectrum(energies, mu, shown->params, shown->references, &s, &error)) {
        status->setText(tr("%1: %2").arg(title, error));
        return;
    }
    // The analysis is stored in plotted because the curves point into it: fillChart reads them
    // through pointers, and exportSpectrum writes it later.
    plotted = s;
    plottedTitle = title;
    fillChart(absorbanceChart, energies,
              {{tr("data"), &plotted.mu, true, QColor(0, 0, 0)},
               {tr("pre-edge"), &plotted.preLine, false, QColor(0, 90, 200), Qt::DashLine},
               {tr("post-edge"), &plotted.postCurve, false, QColor(200, 60, 0), Qt::DashLine}});
    std::vector<Curve> curves = {{tr("normalised"), &plotted.normalised, true, QColor(0, 0, 0)}};
    const std::vector<QString> &names = shown->shown.maps.names;
    if (!names.empty())
        curves.push_back({tr("fit"), &plotted.fit, false, QColor(200, 0, 0)});
    // Component colours repeat after four references.
    static const QColor colours[] = {QColor(0, 120, 0), QColor(0, 90, 200), QColor(150, 0, 150),
                                     QColor(200, 120, 0)};
    // Each component's legend entry carries its fitted fraction.
    for (size_t k = 0; k < names.size() && k < plotted.components.size(); ++k)
        curves.push_back({QStringLiteral("%1 %2").arg(names[k], valueText(plotted.fractions[k])),
                          &plotted.components[k], false, colours[k % 4], Qt::DashLine});
    fillChart(normalisedChart, energies, curves);
    // A masked point has no edge values, so its title only says that it is masked.
    absorbanceChart->setTitle(
        plotted.masked ? tr("%1 (masked)").arg(title)
                       : tr("%1: edge jump %2, E0 %3 eV")
                             .arg(title, valueText(plotted.edgeJump), valueText(plotted.e0)));
    normalisedChart->setTitle(names.empty() ? QString()
                                            : tr("R-factor %1").arg(valueText(plotted.rfactor)));
}

void XanesWindow::fillShiftTable()
{
    const std::vector<EnergyShift> &shifts = shown->shown.shifts;
    // The shift along the axis only where the registration was in three dimensions.
    const bool alongTheAxis =
        std::any_of(shifts.cbegin(), shifts.cend(), [](const EnergyShift &s) { return s.hasDz; });
    // Example: if any shift has hasDz the DZ column is shown. Otherwise it is hidden, and
    // applyShiftTable reads no DZ.
    shiftTable->setColumnHidden(3, !alongTheAxis);
    shiftTable->setRowCount(int(shifts.size()));
    for (int row = 0; row < int(shifts.size()); ++row) {
        const EnergyShift &s = shifts[size_t(row)];
        auto *energy = new QTableWidgetItem(QString::number(s.energy, 'g', 10));
        // Energies are not editable, so each row keeps the energy the result gave it, while the
        // three shift cells can be edited.
        energy->setFlags(energy->flags() & ~Qt::ItemIsEditable);
        shiftTable->setItem(row, 0, energy);
        shiftTable->setItem(row, 1, new QTableWidgetItem(QString::number(s.dx, 'f', 3)));
        shiftTable->setItem(row, 2, new QTableWidgetItem(QString::number(s.dy, 'f', 3)));
        shiftTable->setItem(row, 3, new QTableWidgetItem(QString::number(s.dz, 'f', 3)));
    }
}

bool XanesWindow::applyShiftTable()
{
    // Returning false also stops Apply Shifts from starting a run.
    if (!shown || shiftTable->rowCount() == 0)
        return false;
    std::vector<EnergyShift> shifts;
    const bool alongTheAxis = !shiftTable->isColumnHidden(3);
    for (int row = 0; row < shiftTable->rowCount(); ++row) {
        // A shift beyond the slice leaves nothing of it: such a number is a typing error.
        const double limit = std::max(shown->shown.width, shown->shown.height);
        // Example: on a 512 by 400 slice a shift of 600 is refused while 511.9 passes. The energy
        // column is only checked for being a finite number.
        auto numberAt = [&](int column, bool *ok) {
            const QTableWidgetItem *item = shiftTable->item(row, column);
            const double v = item ? item->text().toDouble(ok) : 0;
            *ok = *ok && std::isfinite(v) && (column == 0 || std::abs(v) < limit);
            return v;
        };
        EnergyShift s;
        // ok[3] starts true so that a table without the DZ column passes the check.
        bool ok[4] = {false, false, false, true};
        s.energy = numberAt(0, &ok[0]);
        s.dx = numberAt(1, &ok[1]);
        s.dy = numberAt(2, &ok[2]);
        s.hasDz = alongTheAxis;
        if (alongTheAxis)
            s.dz = numberAt(3, &ok[3]);
        if (!ok[0] || !ok[1] || !ok[2] || !ok[3]) {
            status->setText(tr("The shift of row %1 is no number within the slice").arg(row + 1));
            return false;
        }
        shifts.push_back(s);
    }
    Settings *st = session->settings();
    // The edited shifts go to the save path, or to the series folder when no save path is set, and
    // the file name carries the slice number.
    QString dir = st->text(Settings::XanesSavePath);
    if (dir.isEmpty())
        dir = st->text(Settings::XanesDir);
    const QString path = QDir(dir).filePath(
        QStringLiteral("xanes-%1-shifts-edited.txt").arg(sliceNoText(shown->shown.slice)));
    // If the folder cannot be made or the file written, the settings are left untouched and false
    // is returned.
    if (!QDir().mkpath(dir) || !writeText(path, formatShiftTable(shifts)))
        return false;
    // The settings now name the edited file, and Register clears this entry again.
    st->set(Settings::XanesShiftsFile, path);
    return true;
}

bool XanesWindow::exportSpectrum(const QString &path)
{
    // Until a spectrum has been analysed nothing is written and false is returned.
    if (!shown || plotted.energies.empty())
        return false;
    // The file starts with a comment line naming the point or region, followed by the table of the
    // plotted spectrum with the reference names.
    return writeText(path,
                     "# " + plottedTitle.toUtf8() + '\n'
                         + spectrumTable(plotted, shown->shown.maps.names));
}

bool XanesWindow::exportFractions(const QString &path)
{
    if (!shown)
        return false;
    return writeText(path, fractionsTable(shown->shown.maps));
}
