/*
 * Tests ConfigStore, which keeps keyed entries, each with a value and the rest of its line.
 * Entries are filled by setEntry, by parseArgs from a command line, or by readFile from config
 * files with nested includes. Each test builds a fresh store, but the files are written into one
 * temporary directory shared by the whole test object, so file names must stay distinct across
 * tests. Two kinds of lookup run throughout: optionValue and hasOption match a key's exact case,
 * while value matches any case. Warnings from readFile are expected through QTest::ignoreMessage,
 * so a warning that differs or never comes fails the test.
 */
#include "support/configstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestConfigStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void entriesAndLookups();
    void parseArgs_data();
    void parseArgs();
    void parseArgsFromArgv();
    void readFileKeepsLinesAndEntries();
    void includeReadsInPlace();
    void missingIncludeGoesOn();
    void includeCycleEndsWithOneMessage_data();
    void includeCycleEndsWithOneMessage();
    void sameFileIncludedTwiceIsRead();
    void missingFileChangesNothing();

private:
    // Writes text as UTF-8 to name in the temporary directory, replacing any earlier content, and
    // returns the full path; a write that cannot start aborts the whole run through qFatal.
    QString write(const QString &name, const QString &text);
    // One directory serves the whole test object and is removed when the object is destroyed.
    QTemporaryDir dir;
};

QString TestConfigStore::write(const QString &name, const QString &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write test file");
    // The QFile closes when it goes out of scope, so the text is on disk before the caller uses
    // the path.
    f.write(text.toUtf8());
    return path;
}

void TestConfigStore::init()
{
    QVERIFY(dir.isValid());
}

void TestConfigStore::entriesAndLookups()
{
    ConfigStore store;
    store.setEntry("DataRoot", "/a", " /a");
    store.setEntry("other", "1", " 1");
    store.setEntry("DATAROOT", "/b", " /b");
    // The third argument is the rest of the line after the key, kept as given, including the extra
    // word x.
    store.setEntry("DataRoot", "/c", " /c x");

    // Exact case sees the latest value of exactly that key ...
    QVERIFY(store.hasOption("DataRoot"));
    QCOMPARE(store.optionValue("DataRoot"), QStringLiteral("/c"));
    QCOMPARE(store.optionValue("DATAROOT"), QStringLiteral("/b"));
    QVERIFY(!store.hasOption("dataroot"));
    QCOMPARE(store.optionValue("dataroot", "dflt"), QStringLiteral("dflt"));
    // ... any case sees the latest value under any spelling.
    QCOMPARE(store.value("dataroot"), QStringLiteral("/c"));
    QCOMPARE(store.restOf("DataRoot"), QStringLiteral(" /c x"));
    QCOMPARE(store.value("missing", "0"), QStringLiteral("0"));
    // A key that was never set gives back the default passed to value or restOf.
    QCOMPARE(store.restOf("missing", "localhost 6078"), QStringLiteral("localhost 6078"));
}

void TestConfigStore::parseArgs_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("args");
    // key=value|rest per option, in any order; absent options are listed as "!key"
    QTest::addColumn<QStringList>("expected");

    // The first argument is the program name and never becomes an option.
    QTest::newRow("no arguments") << QStringList{"zorvik"} << QStringList{"!-c", "!zorvik"};
    QTest::newRow("value and rest") << QStringList{"zorvik", "-c", "a.cfg", "b", "-nw"}
                                    << QStringList{"-c=a.cfg|a.cfg b", "-nw=|", "!a.cfg", "!b"};
    QTest::newRow("option followed by option has empty value")
        << QStringList{"zorvik", "-d", "-e"} << QStringList{"-d=|", "-e=|"};
    QTest::newRow("negative number is a value and an option")
        << QStringList{"zorvik", "-x", "-5", "7"} << QStringList{"-x=-5|", "-5=7|7"};
    QTest::newRow("negative fraction") << QStringList{"zorvik", "-o", "-.5"}
                                       << QStringList{"-o=-.5|", "-.5=|"};
    QTest::newRow("dash alone is an option, not a number")
        << QStringList{"zorvik", "-b", "-", "x"} << QStringList{"-b=|", "-=x|x"};
    QTest::newRow("repeated option replaces")
        << QStringList{"zorvik", "-b", "one.bat", "-b", "two.bat"} << QStringList{"-b=two.bat|two.bat"};
    QTest::newRow("stray arguments ignored") << QStringList{"zorvik", "stray", "-x"}
                                             << QStringList{"-x=|", "!stray"};
    QTest::newRow("both config options") << QStringList{"zorvik", "-config", "b.cfg", "-c", "a.cfg"}
                                         << QStringList{"-c=a.cfg|a.cfg", "-config=b.cfg|b.cfg"};
    // clang-format on
}

void TestConfigStore::parseArgs()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);
    ConfigStore store;
    store.parseArgs(args);
    for (const QString &e : expected) {
        if (e.startsWith(u'!')) {
            QVERIFY2(!store.hasOption(e.mid(1)), qPrintable(e));
            continue;
        }
        // The split is at the first '=' and then at the first '|', so keys in these rows must hold
        // no '=' and values no '|'.
        const QString key = e.section(u'=', 0, 0);
        const QString valueAndRest = e.section(u'=', 1);
        QVERIFY2(store.hasOption(key), qPrintable(key));
        QCOMPARE(store.optionValue(key), valueAndRest.section(u'|', 0, 0));
        QCOMPARE(store.restOf(key), valueAndRest.section(u'|', 1));
    }
}

void TestConfigStore::parseArgsFromArgv()
{
    QByteArray a0("zorvik"), a1("-d"), a2("/data/\xc3\xa9t\xc3\xa9");
    char *argv[] = {a0.data(), a1.data(), a2.data()};
    ConfigStore store;
    // The argc/argv form must give the same string that QString::fromUtf8 makes of the raw bytes.
    store.parseArgs(3, argv);
    QCOMPARE(store.optionValue("-d"), QString::fromUtf8("/data/été"));
}

void TestConfigStore::readFileKeepsLinesAndEntries()
{
    const QString path = write("main.cfg",
                               "# only a comment\n"
                               "   \n"
                               "DataRoot /first   # where the data are\n"
                               "SHOW_ALL_CT2_IMAGES 1\n"
                               "2dOrbisa otherhost 7000\n"
                               "slice_no 120\n"
                               "\"quoted key\" \"a value\" more\n"
                               "dataroot /lower\n"
                               "DataRoot /second\n"
                               "-e\n");
    ConfigStore store;
    store.readFile(path);

    // Blank lines and comment-only lines are dropped, and each line is cut at '#' with the spaces
    // before it kept.
    QCOMPARE(store.configLines,
             QStringList({"DataRoot /first   ", "SHOW_ALL_CT2_IMAGES 1", "2dOrbisa otherhost 7000",
                          "slice_no 120", "\"quoted key\" \"a value\" more", "dataroot /lower",
                          "DataRoot /second", "-e"}));
    QCOMPARE(store.optionValue("DataRoot"), QStringLiteral("/second"));
    QCOMPARE(store.optionValue("dataroot"), QStringLiteral("/lower"));
    // The upper-case key is found by value in any case, but not by hasOption.
    QCOMPARE(store.value("show_all_ct2_images", "0"), QStringLiteral("1"));
    QVERIFY(!store.hasOption("show_all_ct2_images"));
    QCOMPARE(store.restOf("2dOrbisa"), QStringLiteral(" otherhost 7000"));
    QCOMPARE(store.value("slice_no"), QStringLiteral("120"));
    // Quotes let a key or value hold spaces and are stripped from both, but restOf keeps them as
    // written.
    QCOMPARE(store.value("quoted key"), QStringLiteral("a value"));
    QCOMPARE(store.restOf("quoted key"), QStringLiteral(" \"a value\" more"));
    // A line holding only a key still makes an entry.
    QVERIFY(store.hasOption("-e"));
}

void TestConfigStore::includeReadsInPlace()
{
    const QString inner = write("inner.cfg", "a 2\nb 2\n");
    const QString outer = write("outer.cfg", QStringLiteral("a 1\ninclude %1\nb 3\n").arg(inner));
    ConfigStore store;
    store.readFile(outer);
    // The include line stays in configLines and the included lines follow it in place, so later
    // lines still override them: a ends as 2 and b as 3.
    QCOMPARE(store.configLines, QStringList({"a 1", "include " + inner, "a 2", "b 2", "b 3"}));
    QCOMPARE(store.value("a"), QStringLiteral("2"));
    QCOMPARE(store.value("b"), QStringLiteral("3"));
    // include is handled as a directive and is not stored as a key.
    QVERIFY(!store.hasOption("include"));
}

void TestConfigStore::missingIncludeGoesOn()
{
    const QString missing = dir.filePath("nowhere.cfg");
    const QString outer =
        write("outer2.cfg", QStringLiteral("a 1\nINCLUDE \"%1\"\nb 3\n").arg(missing));
    ConfigStore store;
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Can't open config file : " + missing));
    store.readFile(outer);
    QCOMPARE(store.value("a"), QStringLiteral("1"));
    QCOMPARE(store.value("b"), QStringLiteral("3"));
    // The three lines are a 1, the include line and b 3; nothing comes from the missing file.
    QCOMPARE(store.configLines.size(), 3);
}

void TestConfigStore::includeCycleEndsWithOneMessage_data()
{
    // clang-format off
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("repeated"); // the include that closes the cycle
    QTest::addColumn<int>("lines");

    const QString self = dir.filePath("self.cfg");
    write("self.cfg", QStringLiteral("x 1\nINCLUDE %1\ny 2\n").arg(self));
    // self.cfg gives x 1, its include line and y 2, and the nested read is skipped, which makes 3
    // lines.
    QTest::newRow("file includes itself") << self << self << 3;

    const QString a = dir.filePath("a.cfg");
    const QString b = dir.filePath("b.cfg");
    write("a.cfg", QStringLiteral("x 1\nINCLUDE %1\ny 2\n").arg(b));
    // Through another spelling of the same file, relative to the working directory.
    const QString aAgain = QDir::current().relativeFilePath(a);
    write("b.cfg", QStringLiteral("z 3\nINCLUDE %1\n").arg(aAgain));
    // a.cfg gives x 1 and its include line, b.cfg gives its two lines, then a.cfg gives y 2, which
    // makes 5 lines; the second read of a.cfg is refused even though its path is spelled another
    // way.
    QTest::newRow("through another file") << a << aAgain << 5;
    // clang-format on
}

void TestConfigStore::includeCycleEndsWithOneMessage()
{
    QFETCH(QString, first);
    QFETCH(QString, repeated);
    QFETCH(int, lines);
    ConfigStore store;
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("Config file includes itself, skipped : " + repeated));
    store.readFile(first);
    QCOMPARE(store.value("x"), QStringLiteral("1"));
    QCOMPARE(store.value("y"), QStringLiteral("2"));
    QCOMPARE(store.configLines.size(), lines);
}

void TestConfigStore::sameFileIncludedTwiceIsRead()
{
    const QString common = write("common.cfg", "n 1\n");
    const QString top =
        write("top.cfg", QStringLiteral("include %1\nn 2\ninclude %1\n").arg(common));
    ConfigStore store;
    store.readFile(top);
    QCOMPARE(store.value("n"), QStringLiteral("1"));
    // Reading the same file twice in a row is no cycle, so common.cfg is read both times, giving
    // include, n 1, n 2, include, n 1; the last read sets n back to 1.
    QCOMPARE(store.configLines.size(), 5);
}

void TestConfigStore::missingFileChangesNothing()
{
    ConfigStore store;
    store.setEntry("-c", "missing.cfg", "missing.cfg");
    QTest::ignoreMessage(QtWarningMsg, "Can't open config file : missing.cfg");
    // A file that cannot be opened leaves configLines and earlier entries as they were.
    store.readFile("missing.cfg");
    QVERIFY(store.configLines.isEmpty());
    QCOMPARE(store.optionValue("-c"), QStringLiteral("missing.cfg"));

    // A directory path brings the same warning as a missing file.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Can't open config file : " + dir.path()));
    store.readFile(dir.path()); // a directory is no file
    QVERIFY(store.configLines.isEmpty());
}

QTEST_GUILESS_MAIN(TestConfigStore)
#include "tst_configstore.moc"
