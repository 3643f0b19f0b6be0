#include "widgets/colorbar.h"
#include "widgets/imgdispwpv.h"
#include "imagewriters.h"
#include "io/imgdatas.h"
#include "panels/procctrl.h"
#include "panels/sinogram.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// The sinogram panel follows the processing panel and reads out the sample under the cursor.
class TestSinogram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void followsProcessingPanel();
    void readOutOfBothHalves();
    void fourierPictureOnRequest();

private:
    ImgDispWPV *display(Sinogram &panel, const char *name)
    {
        return panel.findChild<ImgDispWPV *>(QLatin1String(name));
    }
    QTemporaryDir dir;
    ImgDatas set;
};

void TestSinogram::initTestCase()
{
    // 4 projections of 20 x 3 pixels; pixel value = 1000 k + 10 y + x.
    for (int k = 0; k < 4; ++k) {
        std::vector<std::uint32_t> pixels(60);
        for (int i = 0; i < 60; ++i)
            pixels[i] = std::uint32_t(1000 * k + 10 * (i / 20) + i % 20);
        const QString file = dir.filePath(QStringLiteral("p%1.img").arg(k));
        QVERIFY(writeItex16(file, 20, 3, pixels));
        QVERIFY(set.add(file));
    }
}

void TestSinogram::followsProcessingPanel()
{
    ProcCtrl proc;
    Sinogram panel;
    panel.setProcCtrl(&proc);
    panel.setImgDatas(&set);
    proc.setRotAxIsV(true);
    proc.setSliceNo(1);
    proc.setCor(9.0);
    const HSgm &s = *panel.record();
    QCOMPARE(s.slice, 1);
    QCOMPARE(s.width, 17); // h = min(9, 10) = 9
    QCOMPARE(s.height, 4);
    QCOMPARE(s.rawRow(2)[8], 2000.0 + 10 + 9);
    QCOMPARE(panel.findChild<QLineEdit *>("Cor")->text(), QStringLiteral("9"));
    // 4 images over 180 degrees: 4 rows and their mirror images.
    QCOMPARE(display(panel, "DispSinogram")->image.size(), QSize(17, 8));

    proc.setDataSetRangeDeg(360);
    proc.setAngleOriginDeg(0);
    QMetaObject::invokeMethod(&proc, "dataSetRangeUpdated");
    QCOMPARE(display(panel, "DispSinogram")->image.size(), QSize(17, 4));

    // Typing a centre into the panel sets it on the processing panel, which rebuilds.
    auto *cor = panel.findChild<QLineEdit *>("Cor");
    cor->setText(QStringLiteral("10.5"));
    emit cor->editingFinished();
    QCOMPARE(proc.cor(), 10.5);
    QCOMPARE(s.width, 15);

    proc.setUsePartialDataSet(true);
    proc.setDataSetStartImageNo(1);
    proc.setDataSetUsingImages(2);
    QMetaObject::invokeMethod(&proc, "dataSetUsingImagesUpdated");
    QCOMPARE(s.height, 2);
    QCOMPARE(s.rawRow(0)[0], 1000.0 + 10 + 3.5);

    // A centre too close to the edge builds nothing: the record stays.
    proc.setCor(0.5);
    QCOMPARE(s.width, 15);
}

void TestSinogram::readOutOfBothHalves()
{
    ProcCtrl proc;
    Sinogram panel;
    panel.setProcCtrl(&proc);
    panel.setImgDatas(&set);
    proc.setRotAxIsV(true);
    proc.setSliceNo(0);
    proc.setCor(9.0); // samples are pixels 1 .. 17
    auto *disp = display(panel, "DispSinogram");
    auto *val = disp->findChild<QLineEdit *>("Val");
    QVERIFY(val);
    panel.newPos(2.5, 1.2); // row 1, sample 2: pixel 3
    QCOMPARE(val->text().toDouble(), 1003.0);
    panel.newPos(2.5, 5.7); // lower half: row 1 mirrored, sample 16 - 2 = 14: pixel 15
    QCOMPARE(val->text().toDouble(), 1015.0);
    panel.newPos(17.0, 0); // beyond the picture: nothing changes
    panel.newPos(-0.5, 0);
    QCOMPARE(val->text().toDouble(), 1015.0);
}

void TestSinogram::fourierPictureOnRequest()
{
    ProcCtrl proc;
    Sinogram panel;
    panel.setProcCtrl(&proc);
    panel.setImgDatas(&set);
    proc.setRotAxIsV(true);
    proc.setSliceNo(2);
    proc.setCor(9.0);
    QVERIFY(display(panel, "DispFouS")->image.isNull());
    panel.setGenFouS(true);
    QTest::mouseClick(panel.findChild<QPushButton *>("GenImg"), Qt::LeftButton);
    QCOMPARE(display(panel, "DispFouS")->image.size(), QSize(17, 8));
    QCOMPARE(display(panel, "DispFouS")->cBar()->mapping().maxV, 10.0);
}

QTEST_MAIN(TestSinogram)
#include "tst_sinogram.moc"
