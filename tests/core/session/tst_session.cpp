#include "imagewriters.h"
#include "io/imgdatas.h"
#include "logcapture.h"
#include "session/session.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneRunStateAtATime();
    void linesWaitInOrder();
    void nearestI0_data();
    void nearestI0();
    void conditionsOfLoadedSets();
    void severalEnergiesWarned();

private:
    // `count` readable files of a w x h set.
    QStringList writeSet(const QString &name, int w, int h, int count);
    QTemporaryDir tmp;
};

void TestSession::initTestCase()
{
    QVERIFY(tmp.isValid());
}

QStringList TestSession::writeSet(const QString &name, int w, int h, int count)
{
    QStringList files;
    for (int k = 0; k < count; ++k) {
        files << tmp.filePath(QStringLiteral("%1-%2.img").arg(name).arg(k));
        if (!writeItex16(files.last(), w, h, std::vector<std::uint32_t>(size_t(w * h), 100)))
            return {};
    }
    return files;
}

void TestSession::oneRunStateAtATime()
{
    Session s;
    QSignalSpy changed(&s, &Session::stateChanged);
    const QStringList files = writeSet("a", 8, 4, 2);
    QVERIFY(s.isIdle());

    s.startLoading(files);
    QVERIFY(s.isLoading());
    QVERIFY(!s.beginCalculation()); // never on a half-loaded set
    QVERIFY(!s.endLoading()); // files are still pending
    QString name;
    bool accepted = false;
    QVERIFY(s.loadNext(&name, &accepted));
    QCOMPARE(name, files.at(0));
    QVERIFY(accepted);
    // Choosing files again replaces what is pending.
    s.startLoading({files.at(1)});
    QVERIFY(s.loadNext(&name, &accepted));
    QCOMPARE(name, files.at(1));
    QVERIFY(!s.loadNext(&name, &accepted));
    QVERIFY(s.endLoading());
    QVERIFY(!s.endLoading()); // a second notice of the same end changes nothing
    QVERIFY(s.isIdle());
    QCOMPARE(s.imageSet()->count(), 2);

    QVERIFY(s.beginCalculation());
    QVERIFY(!s.beginCalculation());
    s.endCalculation();
    QVERIFY(s.isIdle());
    QCOMPARE(changed.count(), 4); // loading, idle, calculating, idle
}

void TestSession::linesWaitInOrder()
{
    Session s;
    s.defer(parseCommand("images_load /d *.img"), Session::Source::Replay);
    s.defer(parseCommand("calc_exec"), Session::Source::Batch);
    const QList<Session::DeferredLine> lines = s.takeDeferred();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).cmd.name, QStringLiteral("images_load"));
    QCOMPARE(lines.at(0).source, Session::Source::Replay);
    QCOMPARE(lines.at(1).cmd.name, QStringLiteral("calc_exec"));
    QCOMPARE(lines.at(1).source, Session::Source::Batch);
    QVERIFY(s.takeDeferred().isEmpty());
}

void TestSession::nearestI0_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<double>("energy");
    QTest::addColumn<int>("index");
    const QStringList three{"/i/i0-7100eV-0.img", "/i/i0-7110eV-0.img", "/i/i0-7114eV-0.img"};
    QTest::newRow("no files") << QStringList() << 7112.0 << 0;
    QTest::newRow("nearest") << three << 7113.5 << 2;
    QTest::newRow("tie: the earlier") << three << 7112.0 << 1;
    QTest::newRow("keV names") << QStringList{"/i/a-7.1keV-0.img", "/i/a-7.2keV-0.img"} << 7190.0
                               << 1;
}

void TestSession::nearestI0()
{
    QFETCH(QStringList, files);
    QFETCH(double, energy);
    QFETCH(int, index);
    Session s;
    s.setI0Files(files);
    QCOMPARE(s.i0Energies().size(), files.size());
    QCOMPARE(s.nearestI0(energy), index);
}

void TestSession::conditionsOfLoadedSets()
{
    Session s;
    auto load = [&](const QStringList &files) {
        s.imageSet()->clear();
        s.startLoading(files);
        QString name;
        bool accepted;
        while (s.loadNext(&name, &accepted)) { }
        return s.endLoading();
    };
    // The first set: a centre set by hand stays, everything else follows the images.
    s.initCor = false;
    QVERIFY(load(writeSet("first", 64, 16, 2)));
    Session::LoadConditions c = s.conditionsOfLoadedSet(true, true);
    QCOMPARE(c.sliceTo, std::optional<int>(15));
    QCOMPARE(c.sliceNo, std::optional<int>(8));
    QVERIFY(!c.cor);
    QCOMPARE(c.regionEnd, std::optional<double>(63));

    // Kept, same detector line: nothing moves. Not kept: everything.
    QVERIFY(load(writeSet("same", 64, 8, 2)));
    c = s.conditionsOfLoadedSet(true, true);
    QVERIFY(!c.sliceTo && !c.sliceNo && !c.cor && !c.regionEnd);
    c = s.conditionsOfLoadedSet(true, false);
    QCOMPARE(c.cor, std::optional<double>(32));

    // Kept, but the detector line has another length: everything, with one line in the log.
    QVERIFY(load(writeSet("wider", 80, 8, 2)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("has 80 pixels, not 64"));
    c = s.conditionsOfLoadedSet(true, true);
    QCOMPARE(c.sliceTo, std::optional<int>(7));
    QCOMPARE(c.cor, std::optional<double>(40));
    QCOMPARE(c.regionEnd, std::optional<double>(79));
    // A horizontal axis: the line is the image height, the centre a whole number.
    c = s.conditionsOfLoadedSet(false, false);
    QCOMPARE(c.cor, std::optional<double>(4));
    QCOMPARE(c.regionEnd, std::optional<double>(7));

    // A set whose files were all refused has no geometry and changes nothing.
    s.imageSet()->clear();
    c = s.conditionsOfLoadedSet(true, false);
    QVERIFY(!c.sliceTo && !c.sliceNo && !c.cor && !c.regionEnd);
}

void TestSession::severalEnergiesWarned()
{
    Session s;
    LogCapture log;
    QStringList series;
    for (int e = 0; e < 7; ++e)
        series << QStringLiteral("/d/s-%1eV-0001.img").arg(7112 + e);
    s.startLoading(series);
    const QStringList warnings = log.texts(QtWarningMsg);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().startsWith(
                 "The selected files belong to 7 energies (7112eV, 7113eV, 7114eV, 7115eV, ...)"),
             qPrintable(warnings.first()));

    log.clear();
    s.startLoading({"/d/s-7112eV-0001.img", "/d/s-7112eV-0002.img", "/d/dark.img"});
    QCOMPARE(log.count(QtWarningMsg), 0);
}

QTEST_MAIN(TestSession)
#include "tst_session.moc"
