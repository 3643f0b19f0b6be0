/*
 * Checks DrawText::drawRotatedText, which draws a string into a box given by its centre and
 * unrotated size, turned by an angle. It can fill the box with a colour and scale the font to fit
 * the box up to a cap. Tests paint on white images and compare either ink, the bounding rectangle
 * of non-white pixels, or the whole image against one drawn directly with QPainter::drawText at
 * the expected size.
 */
#include "widgets/drawtext.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTest>

// Rotated, fitted text: placement of the box, reading direction, fitted and capped sizes.
class TestDrawText : public QObject
{
    Q_OBJECT

private slots:
    void boxAt90IsVerticalStripAroundCentre();
    void textAt90ReadsDownward_data();
    void textAt90ReadsDownward();
    void fittedSize_data();
    void fittedSize();
    void painterStateIsRestored();
    void emptyBoxDrawsNothing();
};

static QImage blank(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::white);
    return img;
}

// Bounding rectangle of the pixels that are not white.
static QRect ink(const QImage &img)
{
    // QRect starts null, so an all-white image yields an empty rectangle.
    QRect r;
    for (int y = 0; y < img.height(); y++)
        for (int x = 0; x < img.width(); x++)
            if (img.pixel(x, y) != qRgb(255, 255, 255))
                r |= QRect(x, y, 1, 1);
    return r;
}

static QFont sized(double points)
{
    QFont f;
    f.setPointSizeF(points);
    return f;
}

void TestDrawText::boxAt90IsVerticalStripAroundCentre()
{
    QImage img = blank(60, 120);
    QPainter p(&img);
    DrawText text;
    // No text is given; the red fill alone marks the box, and the returned rectangle is expected
    // empty.
    const QRectF r = text.drawRotatedText(&p, 90, QRectF(20, 50, 94, 24), QFont(), Qt::AlignLeft,
                                          false, QString(), 0, true, Qt::red);
    p.end();
    QCOMPARE(r, QRectF());
    // 24 wide and 94 tall, centred on (20, 50).
    QCOMPARE(ink(img), QRect(8, 3, 24, 94));
    QCOMPARE(img.pixelColor(20, 50), QColor(Qt::red));
}

void TestDrawText::textAt90ReadsDownward_data()
{
    QTest::addColumn<int>("align");
    QTest::newRow("left aligned starts at the top") << int(Qt::AlignLeft);
    QTest::newRow("right aligned ends at the bottom") << int(Qt::AlignRight);
}

void TestDrawText::textAt90ReadsDownward()
{
    QFETCH(int, align);
    QImage img = blank(60, 200);
    QPainter p(&img);
    p.setPen(Qt::black);
    DrawText text;
    // A strip 180 long and 30 thick centred at (30, 100), turned upright, covers x 15..45 and y
    // 10..190.
    text.drawRotatedText(&p, 90, QRectF(30, 100, 180, 30), sized(10), align | Qt::AlignVCenter,
                         false, "MMMM");
    p.end();
    const QRect r = ink(img);
    QVERIFY(!r.isEmpty());
    QVERIFY(r.left() >= 15 && r.right() < 45); // across the strip
    QVERIFY(r.height() > r.width()); // along the strip
    if (align == Qt::AlignLeft)
        QVERIFY2(r.top() < 20 && r.bottom() < 100, qPrintable(QString::number(r.top())));
    else
        QVERIFY2(r.bottom() > 180 && r.top() > 100, qPrintable(QString::number(r.bottom())));
}

void TestDrawText::fittedSize_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("boxW"); // box size in units of the 10-point measure
    QTest::addColumn<double>("boxH");
    QTest::addColumn<double>("maxSize");
    QTest::addColumn<double>("points"); // size the text must be drawn at
    // The expected size is 10 points times the smaller of boxW and boxH, cut to maxSize unless
    // that is 0: 0.5 and 2 give 5, 2 and 3 give 20, and with cap 10 give 10.
    QTest::newRow("twice too wide, half as tall: 5 points") << "0.000123" << 0.5 << 2.0 << 0.0 << 5.0;
    QTest::newRow("grows without a cap") << "12" << 2.0 << 3.0 << 0.0 << 20.0;
    QTest::newRow("capped at maxSize") << "12" << 2.0 << 3.0 << 10.0 << 10.0;
    QTest::newRow("cap above the fit has no effect") << "0.000123" << 0.5 << 2.0 << 8.0 << 5.0;
    QTest::newRow("height limits") << "500" << 4.0 << 0.75 << 0.0 << 7.5;
    // clang-format on
}

void TestDrawText::fittedSize()
{
    QFETCH(QString, text);
    QFETCH(double, boxW);
    QFETCH(double, boxH);
    QFETCH(double, maxSize);
    QFETCH(double, points);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter;

    QImage drawn = blank(240, 120);
    QPainter p(&drawn);
    p.setFont(sized(10));
    // Size of the text at 10 points, the unit for boxW and boxH.
    const QRectF measure = p.boundingRect(QRectF(0, 0, 5000, 5000), flags, text);
    const QSizeF box(boxW * measure.width(), boxH * measure.height());
    DrawText dt;
    const QRectF r = dt.drawRotatedText(&p, 0, QRectF(QPointF(120, 60), box), QFont(), flags, true,
                                        text, maxSize);
    p.end();
    // The returned rectangle must equal the 10-point measure, not the fitted size.
    QCOMPARE(r, measure);

    QImage expected = blank(240, 120);
    QPainter q(&expected);
    q.setFont(sized(points));
    // Reference: the same box, placed by its top-left corner, drawn unrotated at the expected
    // size; pixel-equal images prove the fitted size.
    q.drawText(QRectF(QPointF(120 - box.width() / 2, 60 - box.height() / 2), box), flags, text);
    q.end();
    QVERIFY(!ink(drawn).isEmpty());
    QCOMPARE(drawn, expected);
}

void TestDrawText::painterStateIsRestored()
{
    QImage img = blank(100, 100);
    QPainter p(&img);
    const QFont before = sized(13);
    p.setFont(before);
    DrawText dt;
    dt.drawRotatedText(&p, 90, QRectF(50, 50, 80, 20), QFont(), Qt::AlignLeft, true, "x", 10.0);
    // Font and transform must be as before, so later drawing with this painter is unaffected.
    QCOMPARE(p.font().pointSizeF(), 13.0);
    QVERIFY(p.transform().isIdentity());
    p.end();
}

void TestDrawText::emptyBoxDrawsNothing()
{
    QTest::failOnWarning(QRegularExpression(".*")); // no zero point size
    QImage img = blank(100, 100);
    QPainter p(&img);
    DrawText dt;
    // Zero width would fit the text to 0 points; the call must draw nothing and raise no warning.
    dt.drawRotatedText(&p, 0, QRectF(50, 50, 0, 20), QFont(), Qt::AlignLeft, true, "x");
    p.end();
    QVERIFY(ink(img).isEmpty());
}

QTEST_MAIN(TestDrawText)
#include "tst_drawtext.moc"
