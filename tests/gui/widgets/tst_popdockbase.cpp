#include "widgets/closablebase.h"
#include "widgets/placement.h"
#include "widgets/popdockbase.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The pop/dock frame moves its content between itself and a separate window.
class TestPopDockBase : public QObject
{
    Q_OBJECT

private slots:
    void popOutAndDockBackByClosing();
    void setPoppedOnlyActsOnChange();
    void withoutContentOnlyTheWindowToggles();
    void closableBaseReportsClose();
    void opensAtContentSizeAndDocksWithMinimumHeight();
    void opensBesideTheWindowItLeaves();
    void placeBesideTakesAFreePlace_data();
    void placeBesideTakesAFreePlace();
};

void TestPopDockBase::opensBesideTheWindowItLeaves()
{
    // No window manager places windows here (as under Xvfb): a popped-out frame opens right of
    // the window it leaves, not at (0, 0) over it.
    QWidget main;
    main.resize(100, 80); // the offscreen screen is 800 x 600
    main.move(0, 0);
    auto *frame = new PopDockBase(&main);
    frame->setContent(new QLabel("content"));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    frame->setPopped(true);
    QVERIFY(QTest::qWaitForWindowExposed(frame->popBase()));
    QVERIFY2(!frame->popBase()->frameGeometry().intersects(main.frameGeometry()),
             qPrintable(
                 QStringLiteral("(%1, %2)").arg(frame->popBase()->x()).arg(frame->popBase()->y())));
    QCOMPARE(frame->popBase()->y(), main.y());
}

void TestPopDockBase::placeBesideTakesAFreePlace_data()
{
    // Where the program's other windows lie: right of, below or left of the main window.
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all free") << QStringList{} << "right";
    QTest::newRow("right taken") << QStringList{"right"} << "below";
    QTest::newRow("right and below taken") << QStringList{"right", "below"} << "left";
    // Nowhere free: the first place on the screen, over the other window.
    QTest::newRow("all taken") << QStringList{"right", "below", "left"} << "right";
}

void TestPopDockBase::placeBesideTakesAFreePlace()
{
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    QWidget main;
    main.resize(200, 100);
    main.move(300, 0);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const QRect outer = main.frameGeometry();
    const QSize frame = outer.size() - main.size();
    QWidget window;
    window.resize(150, 90);
    const QSize size = window.size() + frame;
    const QHash<QString, QPoint> places{
        {"right", QPoint(outer.right() + 1, outer.top())},
        {"below", QPoint(outer.left(), outer.bottom() + 1)},
        {"left", QPoint(outer.left() - size.width(), outer.top())},
    };
    std::vector<std::unique_ptr<QWidget>> others;
    for (const QString &place : taken) {
        auto &other = others.emplace_back(std::make_unique<QWidget>());
        other->resize(40, 40);
        other->move(places[place] + QPoint(20, 20));
        other->show();
        QVERIFY(QTest::qWaitForWindowExposed(other.get()));
    }
    placeBeside(&window, &main);
    QCOMPARE(window.pos(), places[expected]);
}

void TestPopDockBase::popOutAndDockBackByClosing()
{
    PopDockBase frame;
    auto *content = new QLabel("content");
    frame.setContent(content);
    frame.popBase()->setWindowTitle("Images");
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCOMPARE(content->window(), &frame);
    QVERIFY(content->isVisible());
    auto *button = frame.findChild<QPushButton *>("PopDock");
    QCOMPARE(button->text(), QStringLiteral("Pop/Dock"));

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(frame.popped());
    QVERIFY(frame.popBase()->isVisible());
    QCOMPARE(content->window(), frame.popBase());
    QVERIFY(content->isVisible());
    QCOMPARE(frame.popBase()->windowTitle(), QStringLiteral("Images"));

    // Closing the separate window docks the content again.
    frame.popBase()->close();
    QVERIFY(!frame.popped());
    QCOMPARE(content->window(), &frame);
    QVERIFY(content->isVisible());

    // Pop/Dock pops it out once more, and a second click docks it.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(frame.popped());
    QCOMPARE(content->window(), frame.popBase());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!frame.popped());
    QVERIFY(!frame.popBase()->isVisible());
    QCOMPARE(content->window(), &frame);
}

void TestPopDockBase::setPoppedOnlyActsOnChange()
{
    PopDockBase frame;
    auto *content = new QLabel("content");
    frame.setContent(content);
    frame.setPopped(false);
    QVERIFY(!frame.popBase()->isVisible());
    frame.setPopped(true);
    QVERIFY(frame.popped());
    QVERIFY(frame.popBase()->isVisible());
    frame.setPopped(true);
    QVERIFY(frame.popBase()->isVisible());
    QCOMPARE(content->window(), frame.popBase());

    // Content handed over while popped out goes to the separate window.
    auto *other = new QLabel("other");
    frame.setContent(other);
    QCOMPARE(other->window(), frame.popBase());
    frame.setPopped(false);
    QCOMPARE(other->window(), &frame);
    delete content; // the frame no longer holds it
}

void TestPopDockBase::withoutContentOnlyTheWindowToggles()
{
    PopDockBase frame;
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    auto *button = frame.findChild<QPushButton *>("PopDock");
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(frame.popBase()->isVisible());
    QVERIFY(!frame.popped());
    frame.popBase()->close();
    QVERIFY(!frame.popped());
}

void TestPopDockBase::closableBaseReportsClose()
{
    ClosableBase w;
    QSignalSpy closed(&w, &ClosableBase::closed);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.close());
    QCOMPARE(closed.count(), 1);
    QVERIFY(!w.isVisible());
}

void TestPopDockBase::opensAtContentSizeAndDocksWithMinimumHeight()
{
    QWidget host;
    auto *hostLayout = new QGridLayout(&host);
    auto *frame = new PopDockBase;
    hostLayout->addWidget(frame, 0, 0);
    // Content that wants 700 x 300 and may shrink to nothing.
    auto *content = new QFrame;
    auto *wide = new QFrame;
    wide->setFixedSize(700, 300);
    (new QGridLayout(content))->addWidget(wide, 0, 0);
    content->setMinimumHeight(40);
    frame->setDockedMinimumHeight(250);
    frame->setContent(content);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(content->minimumHeight(), 250);
    QVERIFY(content->height() >= 250);
    const int hostHeight = host.height();

    // The separate window opens wide enough for the content, and high enough for a picture.
    frame->setPopped(true);
    const QSize popped = frame->popBase()->size();
    QVERIFY2(popped.width() >= 700 && popped.height() >= 580,
             qPrintable(QStringLiteral("%1 x %2").arg(popped.width()).arg(popped.height())));
    QCOMPARE(content->minimumHeight(), 40); // its own minimum again

    // Docked again: the minimum height returns, and the window the frame sits in grows to it.
    frame->setPopped(false);
    host.layout()->activate();
    QCOMPARE(content->minimumHeight(), 250);
    QVERIFY(content->height() >= 250);
    // A user's size of the separate window is kept on the next pop-out.
    frame->popBase()->resize(760, 540);
    frame->setPopped(true);
    QCOMPARE(frame->popBase()->size(), QSize(760, 540));
    QCoreApplication::processEvents();
    host.layout()->activate();
    QCOMPARE(host.height(), hostHeight);
}

QTEST_MAIN(TestPopDockBase)
#include "tst_popdockbase.moc"
