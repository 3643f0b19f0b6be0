// HDF5 scans and detector row windows as the session loads them: the references and angles a
// scan brings, the user's own choices standing, slice numbers of the whole detector, and the
// refusal of a set that would not fit in memory.
#include "automation/batch.h"
#include "automation/batchcmd.h"
#include "ctseries.h"
#include "h5writers.h"
#include "imagewriters.h"
#include "io/h5scan.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "io/referenceimage.h"
#include "logcapture.h"
#include "processing/hsgm.h"
#include "processing/sinogramgen.h"
#include "session/session.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using K = Settings::Key;

class TestSessionHdf5 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { ImgDatas::setMemoryLimit(0); }
    void scanBringsReferencesAndAngles();
    void chosenReferencesStandAndUnevenAnglesAreIgnored();
    void rowWindowKeepsDetectorSliceNumbers();
    void setLargerThanMemoryIsRefused();

private:
    // Carries out a line as a batch run does; false when the line failed.
    static bool runLine(Session &session, const QString &line);
    // Waits until the load going on has ended and the set has been taken over.
    static bool loaded(Session &session);
    QString writeScan(const QString &name, const std::vector<double> &angles);

    QTemporaryDir tmp;
    CtScan scan;
    Phantom phantom;
    QString dataDir, i0File;
};

void TestSessionHdf5::initTestCase()
{
    QVERIFY(tmp.isValid());
    // HDF5 files are checked by the check program first, as the program does.
    H5Scan::setCheckProgram(QStringLiteral(ZORVIK_H5CHECK));
    scan.width = 40;
    scan.height = 6;
    scan.projections = 30;
    scan.cor = 19.5;
    Ellipse e;
    e.rho = 0.02;
    e.a = e.b = 9;
    phantom.ellipses = {e};
    dataDir = tmp.filePath(QStringLiteral("itex"));
    QDir().mkpath(dataDir);
    for (int k = 0; k < scan.projections; ++k) {
        QVERIFY(writeItex16(QStringLiteral("%1/p-%2.img").arg(dataDir).arg(k, 3, 10, QChar(u'0')),
                            scan.width, scan.height, projectionCounts(phantom, scan, k)));
    }
    i0File = tmp.filePath(QStringLiteral("i0.img"));
    QVERIFY(writeItex16(i0File, scan.width, scan.height, flatCounts(scan)));
}

bool TestSessionHdf5::runLine(Session &session, const QString &line)
{
    session.batchRunner()->ok = true;
    session.execLine(parseCommand(line), Session::Source::Batch);
    return session.batchRunner()->ok;
}

bool TestSessionHdf5::loaded(Session &session)
{
    if (!session.isLoading())
        return false;
    QSignalSpy done(&session, &Session::dataSetLoaded);
    return done.wait(30000) && session.isIdle();
}

QString TestSessionHdf5::writeScan(const QString &name, const std::vector<double> &angles)
{
    H5ScanFrames f;
    f.width = scan.width;
    f.height = scan.height;
    auto asDoubles = [](const std::vector<std::uint32_t> &c) {
        return std::vector<double>(c.begin(), c.end());
    };
    for (int k = 0; k < scan.projections; ++k)
        f.projections.push_back(asDoubles(projectionCounts(phantom, scan, k)));
    f.flats = {asDoubles(flatCounts(scan))};
    f.darks = {asDoubles(darkCounts(scan))};
    f.anglesDeg = angles;
    const QString file = tmp.filePath(name);
    return writeH5Scan(file, f, {H5ScanOptions::Layout::NXtomo, H5Pixel::UInt16, 1, 1, false})
        ? file
        : QString();
}

void TestSessionHdf5::scanBringsReferencesAndAngles()
{
    std::vector<double> angles;
    for (int k = 0; k < scan.projections; ++k)
        angles.push_back(-30 + 12.0 * k); // 360 degrees from -30
    const QString file = writeScan(QStringLiteral("even.nxs"), angles);
    QVERIFY(!file.isEmpty());
    Session session(0);
    Settings *st = session.settings();
    st->set(K::RotAxisVertical, true);
    // The slice is set before the centre on loading: a centre on this detector keeps the
    // sinogram of that moment quiet.
    st->set(K::Cor, scan.cor);
    QSignalSpy progress(&session, &Session::loadProgress);
    LogCapture log;
    session.chooseDataFiles({file});
    QVERIFY(loaded(session));
    QVERIFY2(log.count(QtWarningMsg) == 0, qPrintable(log.texts(QtWarningMsg).join(u'\n')));
    const ImgDatas *set = session.imageSet();
    QCOMPARE(set->count(), scan.projections);
    QCOMPARE(session.dataFiles(), QStringList{file});
    QCOMPARE(st->integer(K::DataSetImages), scan.projections);
    QCOMPARE(st->real(K::AngleOrigin), -30.0);
    QCOMPARE(st->real(K::DataSetRange), 360.0);
    // The progress reached the total.
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toInt(), scan.projections);
    QCOMPARE(progress.last().at(1).toInt(), scan.projections);
    // The means of the flats and darks are the references; no file is named for them, so a
    // setup saves none.
    ReferenceImage *i0 = session.i0Image();
    ReferenceImage *bg = session.backgroundImage();
    QVERIFY(i0->holdsDerived());
    QVERIFY(bg->holdsDerived());
    QVERIFY(i0->path().isEmpty());
    QCOMPARE(set->i0Image(), static_cast<const ImgData *>(i0->current()));
    std::vector<double> row(size_t(scan.width));
    const std::vector<std::uint32_t> flat = flatCounts(scan);
    i0->current()->row(2, row.data());
    QCOMPARE(row[5], double(flat[size_t(2 * scan.width + 5)]));

    // A set of another format drops the references made from the scan.
    session.loadDataDir(dataDir, {QStringLiteral("*.img")});
    QVERIFY(loaded(session));
    QCOMPARE(set->count(), scan.projections);
    QVERIFY(!i0->current());
    QVERIFY(!bg->current());
}

void TestSessionHdf5::chosenReferencesStandAndUnevenAnglesAreIgnored()
{
    std::vector<double> angles;
    for (int k = 0; k < scan.projections; ++k)
        angles.push_back(6.0 * k + (k == 7 ? 2.5 : 0.0));
    const QString file = writeScan(QStringLiteral("uneven.h5"), angles);
    QVERIFY(!file.isEmpty());
    Session session(0);
    Settings *st = session.settings();
    st->set(K::RotAxisVertical, true);
    st->set(K::Cor, scan.cor);
    QVERIFY(runLine(session, QStringLiteral("ct_angle_origin 4")));
    QVERIFY(runLine(session, QStringLiteral("ct_dataset_range 170")));
    QVERIFY(runLine(session, "i0_load \"" + i0File + u'"'));
    LogCapture log;
    session.chooseDataFiles({file});
    QVERIFY(loaded(session));
    const QStringList lines = log.texts(QtWarningMsg);
    QVERIFY2(lines.size() == 2, qPrintable(lines.join(u'\n')));
    QVERIFY2(lines.at(0).contains(QStringLiteral("The I0 image chosen stays")),
             qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).contains(QStringLiteral("not equally spaced")), qPrintable(lines.at(1)));
    const ReferenceImage *i0 = session.i0Image();
    QCOMPARE(i0->path(), i0File);
    QCOMPARE(i0->current()->filePath, i0File);
    QVERIFY(!i0->holdsDerived());
    QVERIFY(session.backgroundImage()->holdsDerived());
    QCOMPARE(st->real(K::AngleOrigin), 4.0);
    QCOMPARE(st->real(K::DataSetRange), 170.0);
}

void TestSessionHdf5::rowWindowKeepsDetectorSliceNumbers()
{
    Session session(0);
    Settings *st = session.settings();
    st->set(K::RotAxisVertical, true);
    QVERIFY(runLine(session, QStringLiteral("images_load_rows 2 4")));
    const Command *row = session.commandTable().find(QStringLiteral("images_load_rows"));
    QVERIFY(row);
    QCOMPARE(row->value(), std::optional<QString>(QStringLiteral("2 4")));
    runLine(session, QStringLiteral("images_load \"%1\" \"*.img\"").arg(dataDir));
    QVERIFY(loaded(session));
    const ImgDatas *set = session.imageSet();
    QCOMPARE(set->count(), scan.projections);
    QCOMPARE(set->height, 3);
    QCOMPARE(set->lineOffset(), 2);
    // Slice number and range are those of the whole detector; picture row 0 is detector row 2.
    QCOMPARE(st->integer(K::SliceFrom), 2);
    QCOMPARE(st->integer(K::SliceTo), 4);
    QCOMPARE(st->integer(K::SliceNo), 3);
    QCOMPARE(session.sliceOffset(), 2);
    // Outside the window: one line, and no sinogram.
    LogCapture log;
    HSgm sinogram;
    QVERIFY(!makeSinogram(*set, sinogram, true, st->real(K::Cor), 5, st->partialDataSet()));
    QCOMPARE(log.count(QtWarningMsg), 1);
    QVERIFY(log.texts(QtWarningMsg).first().contains(QStringLiteral("outside the loaded")));

    // "all" empties the fields: every row again, and nothing saved.
    QVERIFY(runLine(session, QStringLiteral("images_load_rows all")));
    QCOMPARE(row->value(), std::optional<QString>());
    // A range that is none is refused and changes nothing.
    QVERIFY(runLine(session, QStringLiteral("images_load_rows 2 4")));
    LogCapture bad;
    QVERIFY(!runLine(session, QStringLiteral("images_load_rows 9 3")));
    QCOMPARE(bad.count(QtWarningMsg), 1);
    QCOMPARE(row->value(), std::optional<QString>(QStringLiteral("2 4")));
}

void TestSessionHdf5::setLargerThanMemoryIsRefused()
{
    Session session(0);
    session.settings()->set(K::RotAxisVertical, true);
    // 30 images of 40 x 6 16-bit pixels: 14 kB, against a limit of 10 kB.
    ImgDatas::setMemoryLimit(10000);
    LogCapture log;
    runLine(session, QStringLiteral("images_load \"%1\" \"*.img\"").arg(dataDir));
    QVERIFY(loaded(session));
    QCOMPARE(session.imageSet()->count(), 0);
    const QStringList lines = log.texts(QtWarningMsg);
    QCOMPARE(lines.filter(QStringLiteral("would take")).size(), 1);
    // A window of two rows fits.
    ImgDatas::setMemoryLimit(10000);
    QVERIFY(runLine(session, QStringLiteral("images_load_rows 0 1")));
    runLine(session, QStringLiteral("images_load \"%1\" \"*.img\"").arg(dataDir));
    QVERIFY(loaded(session));
    QCOMPARE(session.imageSet()->count(), scan.projections);
}

QTEST_MAIN(TestSessionHdf5)
#include "tst_sessionhdf5.moc"
