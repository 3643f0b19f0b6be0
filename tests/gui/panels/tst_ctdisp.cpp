/*
 * Checks that CtDisp keeps added pictures sorted by slice number, with equal numbers kept in the
 * order they arrived. The seek control chooses which picture the display shows, and the caption is
 * built from the slice number and an optional energy tag. Each test picture is one flat grey, so
 * its first pixel identifies it.
 */
#include "widgets/imgdisp.h"
#include "widgets/seekctrl.h"
#include "panels/ctdisp.h"

#include <QTest>

class TestCtDisp : public QObject
{
    Q_OBJECT

private slots:
    void keepsSliceOrder();
    void equalNumbersKeepArrivalOrder();
    void indicesOutsideAreIgnored();
};

// A 4 x 3 picture filled with one grey level, so reading any one of its pixels tells which picture
// it is.
static QImage picture(int grey)
{
    QImage img(4, 3, QImage::Format_Grayscale8);
    img.fill(grey);
    return img;
}

static int shownGrey(CtDisp &c)
{
    // Returns -1 when the display is empty; otherwise returns the grey of the top-left pixel,
    // which names the picture shown.
    return c.display()->image.isNull() ? -1 : c.display()->image.constScanLine(0)[0];
}

void TestCtDisp::keepsSliceOrder()
{
    CtDisp c;
    QVERIFY(c.getQImages().isEmpty());
    c.addImg(10, picture(10), "7112eV");
    QCOMPARE(shownGrey(c), 10); // the first picture is shown at once
    QCOMPARE(c.shownCaption(), QStringLiteral("Slice 10, 7112eV"));
    c.addImg(5, picture(5), "7112eV");
    c.addImg(7, picture(7), "7112eV");
    QCOMPARE(c.count(), 3);
    QCOMPARE(QList<int>({c.slice(0), c.slice(1), c.slice(2)}), QList<int>({5, 7, 10}));
    // Sorted order is 5, 7, 10, so index 2 is slice 10, the picture added first; adding lower
    // slices leaves it shown.
    QCOMPARE(c.seeker()->value(), 2);
    QCOMPARE(shownGrey(c), 10); // the highest slice is shown
    QCOMPARE(c.shownCaption(), QStringLiteral("Slice 10, 7112eV"));
    c.seeker()->setValue(0);
    QCOMPARE(shownGrey(c), 5);
    QCOMPARE(c.shownCaption(), QStringLiteral("Slice 5, 7112eV"));
    const QList<QImage> all = c.getQImages();
    QCOMPARE(all.size(), 3);
    QCOMPARE(int(all.at(1).constScanLine(0)[0]), 7);
}

void TestCtDisp::equalNumbersKeepArrivalOrder()
{
    CtDisp c;
    c.addImg(3, picture(1));
    c.addImg(3, picture(2));
    c.addImg(1, picture(3));
    QCOMPARE(c.slice(1), 3);
    // Sorted result: slice 1 (grey 3), slice 3 (grey 1), slice 3 (grey 2). The earlier of the two
    // slice-3 pictures sits first.
    QCOMPARE(int(c.getQImages().at(1).constScanLine(0)[0]), 1);
    QCOMPARE(int(c.getQImages().at(2).constScanLine(0)[0]), 2);

    // A picture is a copy: changing the source later changes nothing here.
    QImage source = picture(50);
    c.clear();
    QCOMPARE(c.count(), 0);
    QCOMPARE(c.shownCaption(), QString());
    c.addImg(0, source); // a set without energy tag
    QCOMPARE(c.shownCaption(), QStringLiteral("Slice 0"));
    source.fill(99);
    QCOMPARE(int(c.getQImages().first().constScanLine(0)[0]), 50);
}

void TestCtDisp::indicesOutsideAreIgnored()
{
    CtDisp c;
    c.addImg(1, picture(11));
    // With one picture only index 0 is valid; -1 and 1 must leave grey 11 on the display.
    c.showImg(0);
    c.showImg(-1);
    c.showImg(1);
    QCOMPARE(shownGrey(c), 11);
}

QTEST_MAIN(TestCtDisp)
#include "tst_ctdisp.moc"
