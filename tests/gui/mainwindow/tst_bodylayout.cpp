// The main window on common screens: beside its pictures on a 1920 x 1080 screen, every control
// reachable on a 1366 x 768 laptop, in either language; and the options section.
#include "app/startup.h"
#include "mainwindow/body.h"
#include "session/session.h"
#include "settle.h"
#include "support/configstore.h"
#include "widgets/closablebase.h"
#include "widgets/popdockbase.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

namespace {

QScreen *screenOfSize(int width, int height)
{
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->geometry().size() == QSize(width, height))
            return screen;
    return nullptr;
}

QRect globalRect(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

QString describe(const QRect &r)
{
    return QStringLiteral("%1 x %2 at (%3, %4)")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x())
        .arg(r.y());
}

// The controls a user works: buttons, fields, spin boxes, lists and sliders, shown in window.
QList<QWidget *> controlsOf(QWidget *window)
{
    QList<QWidget *> controls;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->window() != window || qobject_cast<QScrollBar *>(w))
            continue;
        // A spin box's or a list's own line edit is part of it.
        if (qobject_cast<QLineEdit *>(w)
            && (qobject_cast<QAbstractSpinBox *>(w->parentWidget())
                || qobject_cast<QComboBox *>(w->parentWidget())))
            continue;
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
            || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w)
            || qobject_cast<QAbstractSlider *>(w))
            controls << w;
    }
    return controls;
}

// A main window on `screen`, in English or Japanese, shown as the program shows it.
class ShownBody
{
public:
    ShownBody(QScreen *screen, bool japanese)
    {
        if (japanese) {
            ConfigStore store;
            store.parseArgs({QStringLiteral("zorvik")});
            installTranslation(translator, startupOptions(store));
            translated = !translator.isEmpty();
        }
        body = std::make_unique<Body>();
        body->setScreen(screen);
        body->move(screen->availableGeometry().topLeft());
        body->show();
        settle(body.get());
    }
    ~ShownBody()
    {
        body.reset();
        QCoreApplication::removeTranslator(&translator);
    }
    Body *operator->() const { return body.get(); }
    Body *get() const { return body.get(); }

    // Every section open, one click at a time as a user opens them: the additional CT-XAFS
    // information, "More", the options and the partial data set's fields.
    void openEverything()
    {
        for (const char *name : {"ShowAdditionalInfo", "ShowAdditionalAdditionalInfo",
                                 "ShowOptions", "UsePartialDataSet"}) {
            auto *button = body->findChild<QAbstractButton *>(QLatin1String(name));
            QVERIFY(button && button->isVisible() && !button->isChecked());
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
            settle(body.get());
            QVERIFY(button->isChecked());
        }
    }

    bool translated = false;

private:
    QTranslator translator;
    std::unique_ptr<Body> body;
};

} // namespace

class TestBodyLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void besideThePicturesOnAWideScreen_data();
    void besideThePicturesOnAWideScreen();
    void everyControlReachableOnALaptop_data();
    void everyControlReachableOnALaptop();
    void shrinksToASmallerScreen();
    void optionsShowWhatTheyChangedWhenClosed();

private:
    QScreen *wide = nullptr;
    QScreen *laptop = nullptr;
};

void TestBodyLayout::initTestCase()
{
    wide = screenOfSize(1920, 1080);
    laptop = screenOfSize(1366, 768);
    QVERIFY2(wide && laptop, "the offscreen platform did not take the two screens");
}

void TestBodyLayout::besideThePicturesOnAWideScreen_data()
{
    QTest::addColumn<bool>("japanese");
    QTest::addColumn<bool>("everythingOpen");
    QTest::newRow("English") << false << false;
    QTest::newRow("Japanese") << true << false;
    QTest::newRow("English, every section open") << false << true;
    QTest::newRow("Japanese, every section open") << true << true;
}

void TestBodyLayout::besideThePicturesOnAWideScreen()
{
    QFETCH(bool, japanese);
    QFETCH(bool, everythingOpen);
    ShownBody body(wide, japanese);
    QCOMPARE(body.translated, japanese);
    if (everythingOpen)
        body.openEverything();
    if (QTest::currentTestFailed())
        return;
    const QRect screen = wide->availableGeometry();
    const QRect main = body->frameGeometry();
    QVERIFY2(main.width() <= 1000, qPrintable(describe(main)));
    QVERIFY2(screen.contains(main), qPrintable(describe(main)));

    auto *pictures = body->findChild<PopDockBase *>("ImgsPopDocBase");
    QVERIFY(pictures->popped());
    QWidget *win = pictures->popBase();
    QVERIFY(QTest::qWaitForWindowExposed(win));
    settle(win);
    const QRect beside = win->frameGeometry();
    QVERIFY2(!beside.intersects(main), qPrintable(describe(main) + " / " + describe(beside)));
    QVERIFY2(screen.contains(beside), qPrintable(describe(beside)));
    // The pictures take the rest of the screen's width, up to their own size.
    QVERIFY2(beside.width() >= 900, qPrintable(describe(beside)));
}

void TestBodyLayout::everyControlReachableOnALaptop_data()
{
    QTest::addColumn<bool>("japanese");
    QTest::addColumn<bool>("docked");
    QTest::newRow("English") << false << false;
    QTest::newRow("Japanese") << true << false;
    QTest::newRow("English, pictures docked") << false << true;
}

void TestBodyLayout::everyControlReachableOnALaptop()
{
    QFETCH(bool, japanese);
    QFETCH(bool, docked);
    ShownBody body(laptop, japanese);
    QCOMPARE(body.translated, japanese);
    const QRect screen = laptop->availableGeometry();
    auto *scroll = body->findChild<QScrollArea *>("ControlsScroll");
    QWidget *viewport = scroll->viewport();
    QVERIFY2(screen.contains(body->frameGeometry()), qPrintable(describe(body->frameGeometry())));
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    if (docked) {
        // The pictures below the controls take 2/5 of the screen; the controls scroll in the rest.
        auto *pictures = body->findChild<PopDockBase *>("ImgsPopDocBase");
        pictures->setPopped(false);
        settle(body.get());
        QVERIFY2(pictures->height() >= 300, qPrintable(QString::number(pictures->height())));
    } else {
        // With the sections closed, the whole window shows without scrolling.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    }
    const int closedHeight = body->height();

    // Open, the window grows to the screen's height and the controls scroll, never sideways.
    body.openEverything();
    if (QTest::currentTestFailed())
        return;
    const QRect main = body->frameGeometry();
    QVERIFY2(screen.contains(main), qPrintable(describe(main)));
    QVERIFY(body->height() >= closedHeight);
    QVERIFY2(main.height() >= screen.height() - 80, qPrintable(describe(main)));
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    const int usable = docked ? 200 : 400;
    QVERIFY2(viewport->height() >= usable, qPrintable(QString::number(viewport->height())));

    const QList<QWidget *> controls = controlsOf(body.get());
    QVERIFY(controls.size() > 100);
    for (QWidget *control : controls) {
        const QString name = control->objectName().isEmpty()
            ? QString::fromLatin1(control->metaObject()->className())
            : control->objectName();
        if (scroll->widget()->isAncestorOf(control)) {
            // Scrolled to the middle of the view, as far as the scroll bar goes.
            const int top = control->mapTo(scroll->widget(), QPoint(0, 0)).y();
            scroll->verticalScrollBar()->setValue(top
                                                  - (viewport->height() - control->height()) / 2);
            const QRect inView(control->mapTo(viewport, QPoint(0, 0)), control->size());
            QVERIFY2(viewport->rect().contains(inView),
                     qPrintable(name + QStringLiteral(": ") + describe(inView)));
        } else {
            QVERIFY2(screen.contains(globalRect(control)),
                     qPrintable(name + QStringLiteral(": ") + describe(globalRect(control))));
        }
    }
    QVERIFY(screen.contains(globalRect(viewport)));
}

void TestBodyLayout::shrinksToASmallerScreen()
{
    // Every section open on the desktop is taller than the laptop's screen: moved there, the
    // window takes the laptop's height and the controls scroll.
    ShownBody body(wide, false);
    body.openEverything();
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(body->height() > laptop->availableGeometry().height(),
             qPrintable(describe(body->frameGeometry())));
    body->move(laptop->availableGeometry().topLeft());
    settle(body.get());
    QCOMPARE(body->screen(), laptop);
    QVERIFY2(laptop->availableGeometry().contains(body->frameGeometry()),
             qPrintable(describe(body->frameGeometry())));
    QVERIFY(body->findChild<QScrollArea *>("ControlsScroll")->verticalScrollBar()->maximum() > 0);
}

void TestBodyLayout::optionsShowWhatTheyChangedWhenClosed()
{
    Body body;
    Settings *st = body.reconSession()->settings();
    auto *summary = body.findChild<QLabel *>("OptionsSummary");
    auto *open = body.findChild<QToolButton *>("ShowOptions");
    auto *options = body.findChild<QWidget *>("Options");
    body.show();
    settle(&body);
    QVERIFY(!options->isVisible());
    QVERIFY(summary->text().isEmpty());

    // Changed options are named, in the order of the section, each in its control's words.
    st->set(Settings::FilterWindowChoice, int(FilterWindow::Hann));
    st->set(Settings::RowFrom, QStringLiteral("100"));
    st->set(Settings::DataDigits, 8);
    st->set(Settings::AutoSaveTiff, true);
    QCOMPARE(summary->text(), QStringLiteral("Hann, Rows 100 - all, Digits 8, Auto Save TIFF"));
    st->reset(Settings::FilterWindowChoice);
    st->reset(Settings::RowFrom);
    st->set(Settings::FilterPaddingChoice, int(FilterPadding::Edge));
    st->set(Settings::RingRemoval, 21);
    st->set(Settings::PrecisionChoice, int(Precision::Single));
    st->set(Settings::Multi, true);
    QCOMPARE(summary->text(),
             QStringLiteral("Edge Padding, Ring Removal 21, Single, Multi. 180, "
                            "Digits 8, Auto Save TIFF"));

    // Open, the controls show instead of the summary, and they still set the session.
    QTest::mouseClick(open, Qt::LeftButton);
    settle(&body);
    QVERIFY(options->isVisible() && !summary->isVisible());
    auto *window = body.findChild<QComboBox *>("FilterWindow");
    auto *rows = body.findChild<QLineEdit *>("LoadRowsTo");
    auto *tiff = body.findChild<QCheckBox *>("AutoSaveTiff");
    for (QWidget *moved : {static_cast<QWidget *>(window), static_cast<QWidget *>(rows),
                           static_cast<QWidget *>(tiff)}) {
        QVERIFY(moved->isVisible());
        QVERIFY(options->isAncestorOf(moved));
    }
    window->setCurrentIndex(window->findData(int(FilterWindow::Cosine)));
    QCOMPARE(st->integer(Settings::FilterWindowChoice), int(FilterWindow::Cosine));
    QTest::mouseClick(open, Qt::LeftButton);
    settle(&body);
    QVERIFY(!options->isVisible() && summary->isVisible());
}

// The offscreen platform with two screens: a common desktop and a common laptop.
int main(int argc, char **argv)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [
        {"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080},
        {"name": "laptop", "x": 1920, "y": 0, "width": 1366, "height": 768}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.toLocal8Bit());
    QApplication app(argc, argv);
    TestBodyLayout test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bodylayout.moc"
