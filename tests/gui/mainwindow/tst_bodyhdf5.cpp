#include "automation/batch.h"
#include "automation/batchcmd.h"
#include "ctseries.h"
#include "h5writers.h"
#include "imagewriters.h"
#include "io/imgdata.h"
#include "io/imgdatas.h"
#include "panels/selectaimgfile.h"
#include "panels/selectdatafiles.h"
#include "logcapture.h"
#include "mainwindow/body.h"
#include "mainwindow/commandtable.h"
#include "panels/procctrl.h"
#include "ui_body.h"

#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// HDF5 scans and detector row windows as the main window loads them: the references and angles
// a scan brings, the user's own choices standing, slice numbers of the whole detector, and the
// refusal of a set that would not fit in memory.
class TestBodyHdf5 : public QObject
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
    bool runLine(Body &body, const QString &line);
    void loadFiles(Body &body, const QStringList &files);
    QString writeScan(const QString &name, const std::vector<double> &angles);

    QTemporaryDir tmp;
    CtScan scan;
    Phantom phantom;
    QString dataDir, i0File;
};

void TestBodyHdf5::initTestCase()
{
    QVERIFY(tmp.isValid());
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

bool TestBodyHdf5::runLine(Body &body, const QString &line)
{
    body.batchRunner()->ok = true;
    body.batchExCmd(parseCommand(line));
    return body.batchRunner()->ok;
}

void TestBodyHdf5::loadFiles(Body &body, const QStringList &files)
{
    body.form()->CTFiles->filesChosen(files);
    QTRY_VERIFY(!body.isLoading());
}

QString TestBodyHdf5::writeScan(const QString &name, const std::vector<double> &angles)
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

void TestBodyHdf5::scanBringsReferencesAndAngles()
{
    std::vector<double> angles;
    for (int k = 0; k < scan.projections; ++k)
        angles.push_back(-30 + 12.0 * k); // 360 degrees from -30
    const QString file = writeScan(QStringLiteral("even.nxs"), angles);
    QVERIFY(!file.isEmpty());
    Body body;
    Ui::Body *f = body.form();
    f->procCtrl->setRotAxIsV(true);
    // The slice is set before the centre on loading: a centre on this detector keeps the
    // sinogram of that moment quiet.
    f->procCtrl->setCor(scan.cor);
    QSignalSpy progress(body.reconSession(), &Session::loadProgress);
    LogCapture log;
    loadFiles(body, {file});
    QVERIFY2(log.count(QtWarningMsg) == 0, qPrintable(log.texts(QtWarningMsg).join(u'\n')));
    const ImgDatas *set = body.reconSession()->imageSet();
    QCOMPARE(set->count(), scan.projections);
    QCOMPARE(f->CTFiles->files(), QStringList{file});
    QCOMPARE(f->procCtrl->dataSetImages(), scan.projections);
    QCOMPARE(f->procCtrl->angleOriginDeg(), -30.0);
    QCOMPARE(f->procCtrl->dataSetRangeDeg(), 360.0);
    // The progress reached the total and its bar is gone.
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toInt(), scan.projections);
    QCOMPARE(progress.last().at(1).toInt(), scan.projections);
    QVERIFY(f->CTFiles->findChild<QProgressBar *>(QStringLiteral("LoadProgress"))->isHidden());
    // The means of the flats and darks are the references; no file is named for them, so a
    // setup saves none.
    QVERIFY(f->I0ImgSel->holdsDerivedImage());
    QVERIFY(f->BGImgSel->holdsDerivedImage());
    QVERIFY(f->I0ImgSel->path().isEmpty());
    QCOMPARE(set->i0Image(), static_cast<const ImgData *>(f->I0ImgSel->image()));
    std::vector<double> row(size_t(scan.width));
    const std::vector<std::uint32_t> flat = flatCounts(scan);
    f->I0ImgSel->image()->row(2, row.data());
    QCOMPARE(row[5], double(flat[size_t(2 * scan.width + 5)]));

    // A set of another format drops the references made from the scan.
    f->CTFiles->loadDir(dataDir, {QStringLiteral("*.img")});
    QTRY_VERIFY(!body.isLoading());
    QCOMPARE(set->count(), scan.projections);
    QVERIFY(!f->I0ImgSel->image());
    QVERIFY(!f->BGImgSel->image());
}

void TestBodyHdf5::chosenReferencesStandAndUnevenAnglesAreIgnored()
{
    std::vector<double> angles;
    for (int k = 0; k < scan.projections; ++k)
        angles.push_back(6.0 * k + (k == 7 ? 2.5 : 0.0));
    const QString file = writeScan(QStringLiteral("uneven.h5"), angles);
    Body body;
    Ui::Body *f = body.form();
    f->procCtrl->setRotAxIsV(true);
    f->procCtrl->setCor(scan.cor);
    QVERIFY(runLine(body, QStringLiteral("ct_angle_origin 4")));
    QVERIFY(runLine(body, QStringLiteral("ct_dataset_range 170")));
    QVERIFY(runLine(body, "i0_load \"" + i0File + u'"'));
    LogCapture log;
    loadFiles(body, {file});
    const QStringList lines = log.texts(QtWarningMsg);
    QVERIFY2(lines.size() == 2, qPrintable(lines.join(u'\n')));
    QVERIFY2(lines.at(0).contains(QStringLiteral("The I0 image chosen stays")),
             qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).contains(QStringLiteral("not equally spaced")), qPrintable(lines.at(1)));
    QCOMPARE(f->I0ImgSel->path(), i0File);
    QCOMPARE(f->I0ImgSel->image()->filePath, i0File);
    QVERIFY(!f->I0ImgSel->holdsDerivedImage());
    QVERIFY(f->BGImgSel->holdsDerivedImage());
    QCOMPARE(f->procCtrl->angleOriginDeg(), 4.0);
    QCOMPARE(f->procCtrl->dataSetRangeDeg(), 170.0);
}

void TestBodyHdf5::rowWindowKeepsDetectorSliceNumbers()
{
    Body body;
    Ui::Body *f = body.form();
    ProcCtrl *proc = f->procCtrl;
    proc->setRotAxIsV(true);
    QVERIFY(runLine(body, QStringLiteral("images_load_rows 2 4")));
    const Command *row = body.commandTable().find(QStringLiteral("images_load_rows"));
    QVERIFY(row);
    QCOMPARE(row->value(), std::optional<QString>(QStringLiteral("2 4")));
    runLine(body, QStringLiteral("images_load \"%1\" \"*.img\"").arg(dataDir));
    QTRY_VERIFY(!body.isLoading());
    const ImgDatas *set = body.reconSession()->imageSet();
    QCOMPARE(set->count(), scan.projections);
    QCOMPARE(set->height, 3);
    QCOMPARE(set->lineOffset(), 2);
    // Slice number and range are those of the whole detector.
    QCOMPARE(proc->sliceFrom(), 2);
    QCOMPARE(proc->sliceTo(), 4);
    QCOMPARE(proc->sliceNo(), 3);
    // A click on picture row 0 is detector row 2.
    QMetaObject::invokeMethod(&body, "selectedAPointInRawImg", Q_ARG(double, 10),
                              Q_ARG(double, 0.4), Q_ARG(MouseC::MStat, MouseC::MS_L));
    QCOMPARE(proc->sliceNo(), 2);
    // Outside the window: one line, and no sinogram.
    LogCapture log;
    proc->setSliceNo(5);
    QCOMPARE(log.count(QtWarningMsg), 1);
    QVERIFY(log.texts(QtWarningMsg).first().contains(QStringLiteral("outside the loaded")));

    // "all" empties the fields: every row again, and nothing saved.
    QVERIFY(runLine(body, QStringLiteral("images_load_rows all")));
    QCOMPARE(row->value(), std::optional<QString>());
    // A range that is none is refused and changes nothing.
    QVERIFY(runLine(body, QStringLiteral("images_load_rows 2 4")));
    LogCapture bad;
    QVERIFY(!runLine(body, QStringLiteral("images_load_rows 9 3")));
    QCOMPARE(bad.count(QtWarningMsg), 1);
    QCOMPARE(row->value(), std::optional<QString>(QStringLiteral("2 4")));
}

void TestBodyHdf5::setLargerThanMemoryIsRefused()
{
    Body body;
    body.form()->procCtrl->setRotAxIsV(true);
    // 30 images of 40 x 6 16-bit pixels: 14 kB, against a limit of 10 kB.
    ImgDatas::setMemoryLimit(10000);
    LogCapture log;
    runLine(body, QStringLiteral("images_load \"%1\" \"*.img\"").arg(dataDir));
    QTRY_VERIFY(!body.isLoading());
    QCOMPARE(body.reconSession()->imageSet()->count(), 0);
    const QStringList lines = log.texts(QtWarningMsg);
    QCOMPARE(lines.filter(QStringLiteral("would take")).size(), 1);
    // A window of two rows fits.
    ImgDatas::setMemoryLimit(10000);
    QVERIFY(runLine(body, QStringLiteral("images_load_rows 0 1")));
    runLine(body, QStringLiteral("images_load \"%1\" \"*.img\"").arg(dataDir));
    QTRY_VERIFY(!body.isLoading());
    QCOMPARE(body.reconSession()->imageSet()->count(), scan.projections);
}

QTEST_MAIN(TestBodyHdf5)
#include "tst_bodyhdf5.moc"
