#include "volume/slicedatas.h"
#include "volume/volumerenderer.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <array>
#include <cmath>
#include <numbers>

using Rgb = std::array<int, 3>;
Q_DECLARE_METATYPE(Rgb)
// Rotations applied in turn: axis and angle.
using Turns = QList<std::pair<Vec3, double>>;

class TestVolumeRenderer : public QObject
{
    Q_OBJECT

private slots:
    void windowLimitsFromPercent();
    void initialViewShowsBrightestInWindowValue();
    void samplePositionsTruncateTowardZero();
    void laterSetsBlendOverEarlierOnes();
    void raysAlongTheSlicesSampleNothing();
    void crossSection_data();
    void crossSection();
    void frameMapsCornersAndSplitsFaces();
    void frameEnclosesVolume_data();
    void frameEnclosesVolume();
    void rotateFollowsFormula_data();
    void rotateFollowsFormula();
    void rotationsKeepAxesOrthonormal();
    void degenerateInputsRenderNothing();
    void fastRenderingMatchesPointPainting_data();
    void fastRenderingMatchesPointPainting();
};

// Fills a stack of w x h data slices; slices[j][y * w + x] is pixel (x, y) of slice j.
static void fillStack(SliceDatas &d, int w, int h, const QList<QList<double>> &slices)
{
    d.slices.clear();
    for (const QList<double> &vals : slices) {
        SliceData s;
        s.width = w;
        s.height = h;
        for (int y = 0; y < h; ++y)
            s.values.append(vals.mid(y * w, w));
        d.slices.append(s);
    }
    d.sw = w;
    d.sh = h;
    d.hasData = true;
}

// A window from 20 to 120 (10 % and 60 % of 0..200): level = (v - 20) * 2.56.
static SetLook windowLook()
{
    SetLook look;
    look.rMin = 0;
    look.rMax = 200;
    look.lowPC = 10;
    look.highPC = 60;
    look.vColor = QColor(255, 0, 51);
    look.sColor = QColor(0, 102, 255);
    look.showFrame = false;
    return look;
}

static Rgb rgbAt(const QImage &img, int x, int y)
{
    const QRgb c = img.pixel(x, y);
    return {qRed(c), qGreen(c), qBlue(c)};
}

static bool isWhite(const QImage &img, int x, int y)
{
    return img.pixel(x, y) == qRgba(255, 255, 255, 255);
}

static QRect nonWhiteBounds(const QImage &img)
{
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!isWhite(img, x, y))
                r |= QRect(x, y, 1, 1);
    return r;
}

static bool near(const Vec3 &a, const Vec3 &b, double tol = 1e-12)
{
    return std::abs(a.x - b.x) < tol && std::abs(a.y - b.y) < tol && std::abs(a.z - b.z) < tol;
}

static const char *str(const Vec3 &a)
{
    static QByteArray s;
    s = QByteArray::number(a.x) + ", " + QByteArray::number(a.y) + ", " + QByteArray::number(a.z);
    return s.constData();
}

void TestVolumeRenderer::windowLimitsFromPercent()
{
    SliceDatas d;
    SetLook look;
    look.rMin = 10;
    look.rMax = 110;
    look.lowPC = 20;
    look.highPC = 70;
    windowLimits(d, look);
    QCOMPARE(d.thLow, 30.0);
    QCOMPARE(d.thHigh, 80.0);

    // Painting stores them as well.
    look = windowLook();
    QImage img(1, 1, QImage::Format_ARGB32);
    QPainter p(&img);
    paintADataSet(p, d, look, ViewState(), 1, 1);
    QCOMPARE(d.thLow, 20.0);
    QCOMPARE(d.thHigh, 120.0);
}

void TestVolumeRenderer::initialViewShowsBrightestInWindowValue()
{
    // Picture and stack are 6 x 4, so picture pixel (c, r) looks down slice pixel (c, r).
    QList<QList<double>> slices(3, QList<double>(24, 0));
    auto set = [&](int x, int y, QList<double> along) {
        for (int j = 0; j < 3; ++j)
            slices[j][y * 6 + x] = along[j];
    };
    set(1, 2, {40, 70, 55}); // brightest 70: level 128
    set(4, 1, {130, 60, 0}); // 130 lies above the window: 60, level 102.4
    set(0, 0, {120, 0, 0}); // thHigh itself is empty
    set(5, 3, {20, 0, 0}); // thLow has level 0
    set(2, 0, {20, 70, 0}); // ... but a brighter sample shows
    set(3, 3, {0, 119.6, 0}); // level 254.976: the colour itself
    set(3, 2, {0, 119.9, 0}); // level 255.744: the top 1/256 of the window is empty
    SliceDatas d;
    fillStack(d, 6, 4, slices);

    const QImage img = renderPicture({{&d, windowLook()}}, ViewState(), 6, 4);
    QCOMPARE(img.size(), QSize(6, 4));
    QCOMPARE(img.format(), QImage::Format_ARGB32);
    // Ramp of (255, 0, 51): channel = trunc(255 - L (1 - c/255)).
    QCOMPARE(rgbAt(img, 1, 2), (Rgb{255, 127, 152})); // 255 - 128 * 0.8 = 152.6
    QCOMPARE(rgbAt(img, 4, 1), (Rgb{255, 152, 173})); // 255 - 102.4 * 0.8 = 173.08
    QCOMPARE(rgbAt(img, 2, 0), (Rgb{255, 127, 152}));
    QCOMPARE(rgbAt(img, 3, 3), (Rgb{255, 0, 51}));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            QCOMPARE(qAlpha(img.pixel(x, y)), 255);
    QVERIFY(isWhite(img, 0, 0));
    QVERIFY(isWhite(img, 5, 3));
    QVERIFY(isWhite(img, 3, 2));
    QVERIFY(isWhite(img, 0, 3)); // all zero
}

void TestVolumeRenderer::samplePositionsTruncateTowardZero()
{
    // A 7 pixel row over a 6 pixel slice: column c samples x = c - 0.5, so columns 0 and 1 both
    // take slice pixel 0 (x = -0.5 truncates to 0) and column 6 takes pixel 5.
    SliceDatas d;
    fillStack(d, 6, 1, {{30, 40, 50, 60, 70, 80}});
    const QImage img = renderPicture({{&d, windowLook()}}, ViewState(), 7, 1);
    QList<int> greens;
    for (int x = 0; x < 7; ++x)
        greens.append(qGreen(img.pixel(x, 0)));
    // green = trunc(255 - (v - 20) * 2.56)
    QCOMPARE(greens, (QList<int>{229, 229, 203, 178, 152, 127, 101}));
}

void TestVolumeRenderer::laterSetsBlendOverEarlierOnes()
{
    SliceDatas a, b;
    fillStack(a, 2, 2, {{255, 255, 255, 255}});
    fillStack(b, 2, 2, {{0, 255, 0, 0}});
    SetLook look; // window 0..256: level = value
    look.rMax = 256;
    look.showFrame = false;
    SetLook red = look, blue = look;
    red.vColor = QColor(255, 0, 0);
    blue.vColor = QColor(0, 0, 255);
    blue.alpha = 128;

    const QImage img = renderPicture({{&a, red}, {&b, blue}}, ViewState(), 2, 2);
    QCOMPARE(rgbAt(img, 0, 0), (Rgb{255, 0, 0}));
    const Rgb mixed = rgbAt(img, 1, 0);
    QVERIFY2(std::abs(mixed[0] - 127) <= 2 && mixed[1] == 0 && std::abs(mixed[2] - 128) <= 2,
             qPrintable(QString("got %1 %2 %3").arg(mixed[0]).arg(mixed[1]).arg(mixed[2])));
    QCOMPARE(qAlpha(img.pixel(1, 0)), 255);
}

void TestVolumeRenderer::raysAlongTheSlicesSampleNothing()
{
    SliceDatas d;
    fillStack(d, 4, 4, QList<QList<double>>(4, QList<double>(16, 100)));
    ViewState view; // looking along -x: nx x ny = nz
    view.nx = {0, 0, -1};
    view.nz = {1, 0, 0};
    SetLook look = windowLook();
    QVERIFY(nonWhiteBounds(renderPicture({{&d, look}}, view, 8, 8)).isNull());
    look.showFrame = true;
    QVERIFY(!nonWhiteBounds(renderPicture({{&d, look}}, view, 8, 8)).isNull());
}

void TestVolumeRenderer::crossSection_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("slider");
    QTest::addColumn<Vec3>("dir");
    QTest::addColumn<QList<Rgb>>("expected");

    // Five slices at z = -2.5 ... 1.5; the three picture columns look down the columns of
    // levels (76.8, 102.4, 128, 230.4, 230.4), (0, 0, 0, 230.4, 230.4), (0, 102.4, 0, 230.4,
    // 230.4).
    const Rgb white{255, 255, 255};
    const Rgb volume230{255, 24, 70};
    const Rgb volume102{255, 152, 173};
    // Ramp of (0, 102, 255).
    const Rgb section128{127, 178, 255};
    const Rgb section102{152, 193, 255};
    const Rgb section230{24, 116, 255};
    QTest::newRow("off") << false << 0 << Vec3{0, 0, 1}
                         << QList<Rgb>{volume230, volume230, volume230};
    // Plane z = 0: slices 3 and 4 go, slice 2 (z = -0.5) is the cut face.
    QTest::newRow("centre") << true << 0 << Vec3{0, 0, 1}
                            << QList<Rgb>{section128, white, volume102};
    // Plane z = -1: slices 0 and 1 stay, slice 1 (z = -1.5) is the cut face.
    QTest::newRow("slider -20") << true << -20 << Vec3{0, 0, 1}
                                << QList<Rgb>{section102, white, section102};
    // A half-length normal halves d: slices 1 and 2 (d = -0.75, -0.25) both lie in the band,
    // and the later one, nearer the viewer, gives the cut face even where it is empty.
    QTest::newRow("short normal") << true << 0 << Vec3{0, 0, 0.5}
                                  << QList<Rgb>{section128, white, volume102};
    // Plane x = 0 across the columns at x = -1.5, -0.5, 0.5: the last column goes, the middle
    // one is cut face along its whole depth and shows the nearest sample there.
    QTest::newRow("normal along x")
        << true << 0 << Vec3{1, 0, 0} << QList<Rgb>{volume230, section230, white};
    // Plane through the centre facing away: slices 0 to 2 go, slice 3 is the cut face.
    QTest::newRow("reversed normal")
        << true << 0 << Vec3{0, 0, -1} << QList<Rgb>{section230, section230, section230};
}

void TestVolumeRenderer::crossSection()
{
    QFETCH(bool, on);
    QFETCH(int, slider);
    QFETCH(Vec3, dir);
    QFETCH(QList<Rgb>, expected);

    SliceDatas d;
    fillStack(d, 3, 1, {{50, 0, 0}, {60, 0, 60}, {70, 0, 0}, {110, 110, 110}, {110, 110, 110}});
    SetLook look = windowLook();
    look.showCSection = on;
    look.cSlider = slider;
    look.csDir = dir;
    const QImage img = renderPicture({{&d, look}}, ViewState(), 3, 1);
    for (int x = 0; x < 3; ++x)
        QCOMPARE(rgbAt(img, x, 0), expected[x]);
}

void TestVolumeRenderer::frameMapsCornersAndSplitsFaces()
{
    const QColor col(0, 0, 0);
    auto frame = [&](const ViewState &view, int ss, int sw, int sh, bool temae, int W, int H) {
        QImage img(W, H, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        paintADataFrame(p, ss, sw, sh, temae, col, view, W, H);
        return img;
    };

    // Initial view: back face z = -1 and front face z = 1 both map corner (x, y) to
    // (10 + x, 8 + y) in a 21 x 16 picture; the side faces are seen edge-on.
    for (bool temae : {false, true}) {
        const QImage img = frame(ViewState(), 2, 6, 4, temae, 21, 16);
        QCOMPARE(nonWhiteBounds(img), QRect(QPoint(7, 6), QPoint(13, 10)));
        QVERIFY(isWhite(img, 10, 8));
    }
    ViewState panned;
    panned.shift = {1, 0, 0};
    panned.scale = 2;
    QCOMPARE(nonWhiteBounds(frame(panned, 2, 6, 4, false, 21, 16)),
             QRect(QPoint(8, 7), QPoint(11, 9))); // 10 + (x - 1)/2, 8 + y/2, truncated

    // Turned about y so that faces x = -10 and z = -5 are at the back: the back faces meet in
    // the edge at picture x = 20 - 10 cos a + 5 sin a = 13.6, the front ones at 26.4.
    const double a = 0.5;
    ViewState turned;
    turned.nx = {std::cos(a), 0, -std::sin(a)};
    turned.nz = {std::sin(a), 0, std::cos(a)};
    const QImage back = frame(turned, 10, 20, 10, false, 40, 30);
    const QImage front = frame(turned, 10, 20, 10, true, 40, 30);
    QVERIFY(!isWhite(back, 13, 15));
    QVERIFY(isWhite(back, 26, 15));
    QVERIFY(isWhite(front, 13, 15));
    QVERIFY(!isWhite(front, 26, 15));
    for (const QImage &img : {back, front}) { // the outline at 20 -+ 11.17
        QVERIFY(!isWhite(img, 8, 15));
        QVERIFY(!isWhite(img, 31, 15));
    }
}

void TestVolumeRenderer::frameEnclosesVolume_data()
{
    QTest::addColumn<Turns>("turns");
    QTest::addColumn<Vec3>("shift");
    QTest::addColumn<double>("scale");

    const double quarter = std::numbers::pi / 2;
    QTest::newRow("90 deg about ny, panned")
        << QList<std::pair<Vec3, double>>{{{0, 1, 0}, quarter}} << Vec3{3, -2, 1} << 1.0;
    QTest::newRow("oblique, panned, zoomed out")
        << QList<std::pair<Vec3, double>>{{{0, 1, 0}, 0.6}, {{1, 0, 0}, 0.4}} << Vec3{-4, 2.5, 3}
        << 1.5;
}

void TestVolumeRenderer::frameEnclosesVolume()
{
    QFETCH(Turns, turns);
    QFETCH(Vec3, shift);
    QFETCH(double, scale);

    ViewState view;
    for (const auto &[axis, th] : turns)
        view.rotate(axis, th);
    view.shift = shift;
    view.scale = scale;

    const int W = 64, H = 48, ss = 10, sw = 16, sh = 12;
    SliceDatas d;
    fillStack(d, sw, sh, QList<QList<double>>(ss, QList<double>(sw * sh, 100)));

    // The eight box corners projected into the picture.
    QRect corners;
    for (double x : {-sw / 2.0, sw / 2.0})
        for (double y : {-sh / 2.0, sh / 2.0})
            for (double z : {-ss / 2.0, ss / 2.0}) {
                const Vec3 rel = Vec3{x, y, z} - shift;
                corners |= QRect(int(W / 2 + dot(rel, view.nx) / scale),
                                 int(H / 2 + dot(rel, view.ny) / scale), 1, 1);
            }

    SetLook look = windowLook();
    look.showVolume = false;
    look.showFrame = true;
    const QRect frame = nonWhiteBounds(renderPicture({{&d, look}}, view, W, H));
    QCOMPARE(frame, corners);

    look.showVolume = true;
    look.showFrame = false;
    const QRect volume = nonWhiteBounds(renderPicture({{&d, look}}, view, W, H));
    QVERIFY(!volume.isEmpty());
    // A slice pixel covers up to one volume unit beyond the box (truncation toward zero).
    const int slack = int(std::ceil(1 / scale));
    QVERIFY2(frame.adjusted(-slack, -slack, slack, slack).contains(volume),
             qPrintable(QString("volume %1,%2 %3x%4 outside the frame")
                            .arg(volume.x())
                            .arg(volume.y())
                            .arg(volume.width())
                            .arg(volume.height())));
}

void TestVolumeRenderer::rotateFollowsFormula_data()
{
    QTest::addColumn<Vec3>("axis");
    QTest::addColumn<double>("th");
    QTest::addColumn<Vec3>("nx");
    QTest::addColumn<Vec3>("ny");
    QTest::addColumn<Vec3>("nz");

    // a' = a c - (u x a) s + u (u . a) k at c = 0, s = 1: a' = -(u x a) for a orthogonal to u.
    const double q = std::numbers::pi / 2;
    QTest::newRow("90 about z") << Vec3{0, 0, 1} << q << Vec3{0, -1, 0} << Vec3{1, 0, 0}
                                << Vec3{0, 0, 1};
    QTest::newRow("90 about y") << Vec3{0, 1, 0} << q << Vec3{0, 0, 1} << Vec3{0, 1, 0}
                                << Vec3{-1, 0, 0};
    QTest::newRow("90 about x") << Vec3{1, 0, 0} << q << Vec3{1, 0, 0} << Vec3{0, 0, -1}
                                << Vec3{0, 1, 0};
    // Half a turn about the diagonal (1, 1, 0)/sqrt2: a' = -a + 2 u (u . a).
    const double r = std::sqrt(0.5);
    QTest::newRow("180 about xy diagonal")
        << Vec3{r, r, 0} << 2 * q << Vec3{0, 1, 0} << Vec3{1, 0, 0} << Vec3{0, 0, -1};
}

void TestVolumeRenderer::rotateFollowsFormula()
{
    QFETCH(Vec3, axis);
    QFETCH(double, th);
    QFETCH(Vec3, nx);
    QFETCH(Vec3, ny);
    QFETCH(Vec3, nz);

    ViewState view;
    view.rotate(axis, th);
    QVERIFY2(near(view.nx, nx), str(view.nx));
    QVERIFY2(near(view.ny, ny), str(view.ny));
    QVERIFY2(near(view.nz, nz), str(view.nz));
    view.rotate(axis, -th);
    QVERIFY(near(view.nx, {1, 0, 0}) && near(view.ny, {0, 1, 0}) && near(view.nz, {0, 0, 1}));
}

void TestVolumeRenderer::rotationsKeepAxesOrthonormal()
{
    // Compare with the transposed rotation matrix R^T a, R = c I + s [u]x + k u u^T.
    const Vec3 u{1 / 3.0, 2 / 3.0, 2 / 3.0};
    const double th = 0.7, c = std::cos(th), s = std::sin(th), k = 1 - c;
    const double R[3][3] = {{c + u.x * u.x * k, u.x * u.y * k - u.z * s, u.x * u.z * k + u.y * s},
                            {u.y * u.x * k + u.z * s, c + u.y * u.y * k, u.y * u.z * k - u.x * s},
                            {u.z * u.x * k - u.y * s, u.z * u.y * k + u.x * s, c + u.z * u.z * k}};
    ViewState view;
    view.rotate(u, th);
    QVERIFY(near(view.nx, {R[0][0], R[0][1], R[0][2]}));
    QVERIFY(near(view.ny, {R[1][0], R[1][1], R[1][2]}));
    QVERIFY(near(view.nz, {R[2][0], R[2][1], R[2][2]}));

    // Many drags in a row about axes given in volume coordinates.
    for (int i = 0; i < 200; ++i) {
        const double phi = 0.37 * i, psi = 0.11 * i;
        view.rotate({std::cos(phi) * std::cos(psi), std::sin(phi) * std::cos(psi), std::sin(psi)},
                    0.05 + 0.01 * (i % 7));
    }
    QVERIFY(std::abs(dot(view.nx, view.nx) - 1) < 1e-12);
    QVERIFY(std::abs(dot(view.ny, view.ny) - 1) < 1e-12);
    QVERIFY(std::abs(dot(view.nz, view.nz) - 1) < 1e-12);
    QVERIFY(std::abs(dot(view.nx, view.ny)) < 1e-12);
    QVERIFY(std::abs(dot(view.ny, view.nz)) < 1e-12);
    QVERIFY(std::abs(dot(view.nz, view.nx)) < 1e-12);
    QVERIFY(near(cross(view.nx, view.ny), view.nz)); // stays right-handed
}

void TestVolumeRenderer::degenerateInputsRenderNothing()
{
    SliceDatas d;
    fillStack(d, 4, 4, QList<QList<double>>(2, QList<double>(16, 100)));
    const SetLook look = windowLook();
    const RenderSets sets{{&d, look}};

    QVERIFY(renderPicture(sets, ViewState(), 0, 10).isNull());
    QVERIFY(renderPicture(sets, ViewState(), 10, 0).isNull());
    QVERIFY(renderPicture(sets, ViewState(), -5, 3).isNull());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("too large"));
    QVERIFY(renderPicture(sets, ViewState(), 1 << 14, 1 << 14).isNull());

    // Sets without slices are skipped, frame included; a window of zero width shows nothing.
    SliceDatas empty;
    SetLook framed = look;
    framed.showFrame = true;
    SetLook flat = look;
    flat.rMin = flat.rMax = 100;
    const QImage img =
        renderPicture({{&empty, framed}, {nullptr, framed}, {&d, flat}}, ViewState(), 4, 4);
    QCOMPARE(img.size(), QSize(4, 4));
    QVERIFY(nonWhiteBounds(img).isNull());
}

// A 20 x 14 x 12 stack with a smooth blob, a bright bar and deterministic noise, so that rays
// cross many levels and the stack's edges.
static void fillBlobStack(SliceDatas &d, double shift)
{
    const int w = 20, h = 14, ss = 12;
    QList<QList<double>> slices;
    quint32 seed = 12345;
    for (int j = 0; j < ss; ++j) {
        QList<double> vals;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const double noise = (seed >> 8) % 1000 / 50.0;
                const double r2 =
                    std::pow(x - 9.5 - shift, 2) + std::pow(y - 6.5, 2) + std::pow(j - 5.5, 2);
                double v = 180 * std::exp(-r2 / 20) + noise;
                if (y == 3 && j > 2)
                    v = 150 + x;
                vals.append(v);
            }
        }
        slices.append(vals);
    }
    fillStack(d, w, h, slices);
}

// A stack of 8-bit grey pictures, read as the low byte of each pixel.
static void fillImageStack(SliceDatas &d)
{
    d.slices.clear();
    for (int j = 0; j < 6; ++j) {
        SliceData s;
        s.isImage = true;
        s.width = 10;
        s.height = 8;
        s.image = QImage(10, 8, QImage::Format_Grayscale8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x)
                s.image.scanLine(y)[x] = uchar((x * 23 + y * 7 + j * 31) % 256);
        d.slices.append(s);
    }
    d.sw = 10;
    d.sh = 8;
    d.hasData = true;
}

void TestVolumeRenderer::fastRenderingMatchesPointPainting_data()
{
    QTest::addColumn<Turns>("turns");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("section");
    QTest::addColumn<bool>("twoSets");
    QTest::addColumn<double>("highPC");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<bool>("images");

    const double deg = std::numbers::pi / 180;
    const Turns none;
    const Turns turned{{{0, 1, 0}, 30 * deg}, {{1, 0, 0}, 30 * deg}};
    const Turns steep{{{0, 1, 0}, 80 * deg}, {{0, 0, 1}, 20 * deg}};
    //                          turns   scale  section twoSets highPC alpha images
    QTest::newRow("initial") << none << 1.0 << false << false << 90.0 << 255 << false;
    QTest::newRow("zoomed out") << none << 1.3 << false << false << 90.0 << 255 << false;
    QTest::newRow("turned") << turned << 0.8 << false << false << 90.0 << 255 << false;
    QTest::newRow("steep") << steep << 0.9 << false << false << 90.0 << 255 << false;
    QTest::newRow("section") << turned << 0.8 << true << false << 90.0 << 255 << false;
    QTest::newRow("two sets") << turned << 0.8 << true << true << 90.0 << 255 << false;
    QTest::newRow("see-through") << turned << 0.8 << false << false << 90.0 << 77 << false;
    QTest::newRow("degenerate window") << turned << 0.8 << true << false << 30.0 << 255 << false;
    QTest::newRow("inverted window") << turned << 0.8 << true << false << 10.0 << 255 << false;
    QTest::newRow("images") << turned << 0.6 << true << false << 100.0 << 255 << true;
}

void TestVolumeRenderer::fastRenderingMatchesPointPainting()
{
    QFETCH(Turns, turns);
    QFETCH(double, scale);
    QFETCH(bool, section);
    QFETCH(bool, twoSets);
    QFETCH(double, highPC);
    QFETCH(int, alpha);
    QFETCH(bool, images);

    SliceDatas a, b;
    if (images)
        fillImageStack(a);
    else
        fillBlobStack(a, 0);
    fillBlobStack(b, 4);
    SetLook look;
    look.rMin = 0;
    look.rMax = images ? 255 : 200;
    look.lowPC = 30;
    look.highPC = highPC;
    look.alpha = alpha;
    look.showFrame = highPC != look.lowPC; // the frames lie between and over the volumes
    look.showCSection = section;
    look.cSlider = 10;
    look.csDir = {0.3, -0.2, 0.933};
    SetLook second = look;
    second.vColor = QColor(127, 0, 127);
    second.sColor = QColor(0, 127, 0);
    second.alpha = 128;
    second.cSlider = -20;
    RenderSets sets{{&a, look}};
    if (twoSets)
        sets.append({&b, second});

    ViewState view;
    view.scale = scale;
    view.shift = {0.7, -0.4, 0.3};
    for (const auto &[axis, angle] : turns)
        view.rotate(axis, angle);

    const QImage byPoints = paintPicture(sets, view, 37, 31);
    int painted = 0;
    for (int threads : {1, 3}) {
        const QImage fast = renderPicture(sets, view, 37, 31, threads);
        QCOMPARE(fast.size(), byPoints.size());
        QCOMPARE(fast.format(), byPoints.format());
        painted = 0;
        for (int y = 0; y < fast.height(); ++y) {
            for (int x = 0; x < fast.width(); ++x) {
                const QRgb f = fast.pixel(x, y), p = byPoints.pixel(x, y);
                const int diff =
                    std::max({std::abs(qRed(f) - qRed(p)), std::abs(qGreen(f) - qGreen(p)),
                              std::abs(qBlue(f) - qBlue(p)), std::abs(qAlpha(f) - qAlpha(p))});
                QVERIFY2(diff <= 1,
                         qPrintable(QString("pixel %1,%2: %3 against %4 (%5 threads)")
                                        .arg(x)
                                        .arg(y)
                                        .arg(f, 8, 16)
                                        .arg(p, 8, 16)
                                        .arg(threads)));
                if (!isWhite(fast, x, y))
                    ++painted;
            }
        }
    }
    // The table's cases paint a good part of the picture, except the empty window.
    if (highPC != look.lowPC)
        QVERIFY2(painted > 100, qPrintable(QString::number(painted)));
    else
        QCOMPARE(painted, 0);
}

QTEST_MAIN(TestVolumeRenderer)
#include "tst_volumerenderer.moc"
