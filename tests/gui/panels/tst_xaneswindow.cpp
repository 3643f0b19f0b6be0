// The "XANES Maps" window on a small series of known slices: the maps it is handed, the map
// chooser, the spectrum of a clicked point and of a dragged rectangle, the tables it exports
// and the shifts edited and applied again.
#include "imagewriters.h"
#include "panels/xaneswindow.h"
#include "session/session.h"
#include "session/settings.h"
#include "spectra/xanesrun.h"
#include "support/messagelog.h"
#include "widgets/imgdispwcbar.h"
#include "xanesphantom.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineSeries>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {
constexpr int size = 64;
constexpr double radius = 26;
} // namespace

class TestXanesWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mapsSpectraAndTables();
    void editedShiftsAreApplied();

private:
    // Makes the maps of the series in the session and waits for the window to show them.
    bool makeMaps(Session &s, XanesWindow &w);
    void setUp(Session &s);
    QTemporaryDir tmp;
    std::vector<double> energies;
};

void TestXanesWindow::initTestCase()
{
    QVERIFY(tmp.isValid());
    QVERIFY(MessageLog::instance());
    energies = xanesEnergies(18);
    TiffOptions floats;
    floats.bitsPerSample = 32;
    floats.floatSamples = true;
    QVERIFY(QDir().mkpath(tmp.filePath("series")));
    for (size_t k = 0; k < energies.size(); ++k) {
        const QString tag = QString::number(energies[k], 'g', 10) + QStringLiteral("eV");
        QVERIFY(writeTiff(tmp.filePath("series/s-" + tag + "-00003.tif"), size, size,
                          renderXanesSlice(size, radius, energies[k], int(k)), floats));
    }
    QVERIFY(writeSpeciesFile(tmp.filePath("reduced.txt"), reducedSpecies()));
    QVERIFY(writeSpeciesFile(tmp.filePath("oxidised.txt"), oxidisedSpecies()));
}

void TestXanesWindow::setUp(Session &s)
{
    Settings *st = s.settings();
    st->set(Settings::XanesDir, tmp.filePath("series"));
    st->set(Settings::XanesPattern, QStringLiteral("*.tif"));
    st->set(Settings::XanesSlice, 3);
    st->set(Settings::XanesEdge, 7112.0);
    st->set(Settings::XanesReferences,
            QStringList{"reduced", tmp.filePath("reduced.txt"), "oxidised",
                        tmp.filePath("oxidised.txt")});
}

bool TestXanesWindow::makeMaps(Session &s, XanesWindow &w)
{
    QSignalSpy finished(s.xanesRunner(), &XanesRunner::finished);
    QTest::mouseClick(w.findChild<QPushButton *>("XanesExec"), Qt::LeftButton);
    return finished.wait(60000) && w.result() && w.result()->ok;
}

void TestXanesWindow::mapsSpectraAndTables()
{
    Session s(0);
    setUp(s);
    XanesWindow w(&s);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(makeMaps(s, w));

    // The chooser offers every map; a fraction is shown first.
    auto *chooser = w.findChild<QComboBox *>("XanesMapChooser");
    QStringList items;
    for (int i = 0; i < chooser->count(); ++i)
        items << chooser->itemText(i);
    QCOMPARE(items,
             (QStringList{"edge_jump", "e0", "whiteline_energy", "whiteline_height",
                          "fraction-reduced", "fraction-oxidised", "rfactor"}));
    QCOMPARE(w.mapName(), QStringLiteral("fraction-reduced"));
    QCOMPARE(w.mapDisplay()->image.size(), QSize(size, size));
    // The reduced disc is bright in its own map, the oxidised one dark.
    const Drift last = xanesDrift(int(energies.size()) - 1);
    auto pixelOf = [&](const KnownPoint &p) {
        return QPoint(int(std::lround(p.x + last.dx + size / 2.0 - 0.5)),
                      int(std::lround(p.z + last.dz + size / 2.0 - 0.5)));
    };
    const std::vector<KnownPoint> known = xanesKnownPoints(radius);
    const QImage shown = w.mapDisplay()->image;
    QVERIFY(qGray(shown.pixel(pixelOf(known[0]))) > 200);
    QVERIFY(qGray(shown.pixel(pixelOf(known[1]))) < 50);
    // Outside the sample, masked: told apart from a fraction of 0.
    QCOMPARE(shown.pixel(0, 0), qRgb(30, 40, 110));
    QVERIFY(shown.pixel(pixelOf(known[1])) != shown.pixel(0, 0));
    w.chooseMap(QStringLiteral("e0"));
    QVERIFY(w.mapDisplay()->image != shown);

    // A click on a point of the map plots its spectrum: the oxidised disc.
    const QPoint oxidised = pixelOf(known[1]);
    w.plotPoint(oxidised.x(), oxidised.y());
    QCOMPARE(w.spectrum().energies.size(), energies.size());
    QVERIFY(std::abs(w.spectrum().fractions[1] - 1) < 0.02);
    QVERIFY(!w.normalisedPlot()->chart()->series().isEmpty());
    // A rectangle around the mixed disc: the mean spectrum, half and half.
    const QPoint mixed = pixelOf(known[2]);
    w.plotRegion(QRect(mixed - QPoint(2, 2), mixed + QPoint(2, 2)));
    QVERIFY2(std::abs(w.spectrum().fractions[0] - 0.5) < 0.03,
             qPrintable(QString::number(w.spectrum().fractions[0])));

    // The tables: the plotted spectrum, a line per energy; the fractions, a line per point not
    // masked.
    const QString spectrumFile = tmp.filePath("spectrum.txt");
    const QString fractionsFile = tmp.filePath("fractions.txt");
    QVERIFY(w.exportSpectrum(spectrumFile));
    QVERIFY(w.exportFractions(fractionsFile));
    QFile spectrum(spectrumFile), fractions(fractionsFile);
    QVERIFY(spectrum.open(QIODevice::ReadOnly) && fractions.open(QIODevice::ReadOnly));
    const QList<QByteArray> spectrumLines = spectrum.readAll().trimmed().split('\n');
    int dataLines = 0;
    for (const QByteArray &line : spectrumLines)
        dataLines += line.startsWith('#') ? 0 : 1;
    QCOMPARE(dataLines, int(energies.size()));
    const QList<QByteArray> fractionLines = fractions.readAll().trimmed().split('\n');
    const XanesMaps &m = w.result()->shown.maps;
    QCOMPARE(fractionLines.size(), 1 + size * size - m.maskedCount);
    QCOMPARE(fractionLines.first(),
             QByteArray("# x\ty\tedge_jump\te0\twhiteline_energy\twhiteline_height\t"
                        "fraction-reduced\tfraction-oxidised\trfactor"));
}

void TestXanesWindow::editedShiftsAreApplied()
{
    Session s(0);
    setUp(s);
    s.settings()->set(Settings::XanesSavePath, tmp.filePath("maps"));
    XanesWindow w(&s);
    w.show();
    QVERIFY(makeMaps(s, w));
    auto *table = w.findChild<QTableWidget *>("XanesShifts");
    QCOMPARE(table->rowCount(), int(energies.size()));
    // The lowest energy moved by one more column: the next maps use the edited table.
    const double before = table->item(0, 1)->text().toDouble();
    table->item(0, 1)->setText(QString::number(before + 1, 'f', 3));
    QSignalSpy finished(s.xanesRunner(), &XanesRunner::finished);
    QTest::mouseClick(w.findChild<QPushButton *>("XanesApplyShifts"), Qt::LeftButton);
    QVERIFY(finished.wait(60000));
    QVERIFY(w.result()->ok);
    QCOMPARE(s.settings()->text(Settings::XanesShiftsFile),
             tmp.filePath("maps/xanes-00003-shifts-edited.txt"));
    QVERIFY(std::abs(w.result()->shown.shifts[0].dx - (before + 1)) < 1e-3);
    QVERIFY(QFile::exists(tmp.filePath("maps/xanes-00003-fraction-reduced.tif")));
}

QTEST_MAIN(TestXanesWindow)
#include "tst_xaneswindow.moc"
