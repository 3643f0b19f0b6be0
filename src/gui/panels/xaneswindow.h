#pragma once

#include "spectra/xanesanalysis.h"
#include "spectra/xanesrun.h"

#include <QRect>
#include <QWidget>

#include <memory>

class ImgDispWCBar;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class Session;

// "XANES Maps": the maps of a reconstructed CT-XAFS series. The series, the slice, the edge and
// the reference spectra are views of the settings (the xanes_ commands set the same); "Make
// Maps" runs them on the session's runner. The chosen map is shown with its colour bar (masked
// points in dark blue); a click
// on it plots that point's spectrum with its normalisation, fit and components, a Shift-drag
// the mean spectrum of the rectangle. The shifts applied to each energy are listed, can be
// edited and applied again; the region's spectrum and every point's fractions are exported as
// tables.
class XanesWindow : public QWidget
{
    Q_OBJECT

public:
    explicit XanesWindow(Session *session, QWidget *parent = nullptr);
    ~XanesWindow() override;

    // The result shown (null before the first).
    const XanesResult *result() const { return shown.get(); }
    // The map chosen ("edge_jump", "e0", "whiteline_energy", "whiteline_height",
    // "fraction-NAME", "rfactor").
    QString mapName() const;
    // The spectrum plotted last (of a point or a region), analysed.
    const XanesSpectrum &spectrum() const { return plotted; }
    QChartView *absorbancePlot() const { return absorbanceView; }
    QChartView *normalisedPlot() const { return normalisedView; }
    ImgDispWCBar *mapDisplay() const { return display; }

public slots:
    void showResult(std::shared_ptr<const XanesResult> result);
    void chooseMap(const QString &name);
    // The spectrum of slice pixel (x, y), or the mean of a rectangle of them.
    void plotPoint(int x, int y);
    void plotRegion(const QRect &rect);
    // Writes the table of the plotted spectrum, or of every point's fractions, to a file.
    bool exportSpectrum(const QString &path);
    bool exportFractions(const QString &path);
    // The shifts of the table (as edited) written next to the maps and used for the next maps.
    bool applyShiftTable();

private:
    const std::vector<float> *currentMap() const;
    void redrawMap();
    void plotSpectrum(const std::vector<double> &mu, const QString &title);
    void fillShiftTable();
    void chooseSeries();
    void addReference();

    Session *session;
    std::shared_ptr<const XanesResult> shown;
    XanesSpectrum plotted;
    QString plottedTitle;

    ImgDispWCBar *display;
    QComboBox *mapChooser;
    QLabel *status;
    QLineEdit *seriesDir;
    QLineEdit *pattern;
    QLineEdit *sliceField;
    QLineEdit *edgeField;
    QListWidget *references;
    QPushButton *makeMaps;
    QTableWidget *shiftTable;
    QChart *absorbanceChart;
    QChart *normalisedChart;
    QChartView *absorbanceView;
    QChartView *normalisedView;
};
