/*
 * Lets the user pick a series directory and step through its data sets, driving a SeriesDirectory
 * together with the settings that hold the directory, the KWZ flag and the file pattern. Until
 * setSession is called, the panel owns both objects and scans by itself. After that, scanning and
 * setting a data set go through the session, and the panel follows the session's series and
 * settings. follow wires the widgets and the series signals, and showSets mirrors the series' item
 * list in the SubDirs box.
 */
#include "panels/selectdatadir.h"

#include "io/seriesdirectory.h"
#include "panels/selectdir.h"
#include "session/session.h"
#include "ui_selectdatadir.h"
#include "widgets/settingsbinding.h"

#include <QSignalBlocker>

SelectDataDir::SelectDataDir(QWidget *parent)
    : QFrame(parent),
      ui(std::make_unique<Ui::SelectDataDir>()),
      dirs(new SeriesDirectory(this)),
      st(new Settings(this))
{
    ui->setupUi(this);
    ui->SelDir->setButtonText(tr("Sel. Data Dir."));
    connect(ui->SelDir, &SelectDir::aDirSelected, this, &SelectDataDir::aDirSelected);
    connect(ui->Set, &QPushButton::clicked, this, &SelectDataDir::set);
    connect(ui->Next, &QPushButton::clicked, this, &SelectDataDir::next);
    // A user's choice in the box sets the series' current index; the series' currentChanged signal
    // then sets the box back under a signal blocker.
    connect(ui->SubDirs, &QComboBox::activated, this,
            [this](int index) { dirs->setCurrentIndex(index); });
    // The panel first follows its own series and settings, both parented to it, until setSession
    // replaces them.
    follow(dirs, st);
}

SelectDataDir::~SelectDataDir() = default;

void SelectDataDir::setSession(Session *s)
{
    session = s;
    // The panel's own objects are deleted before the session's are followed, and their connections
    // to this panel end with them.
    delete dirs;
    delete st;
    follow(s->series(), s->settings());
}

void SelectDataDir::follow(SeriesDirectory *series, Settings *settings)
{
    dirs = series;
    st = settings;
    Bind::toggle(st, Settings::KwzStandard, ui->isKWZStd_);
    Bind::text(st, Settings::SeriesPattern, ui->Pattern);
    connect(st, &Settings::changed, this, [this](Settings::Key key) {
        // A changed directory setting updates the name that SelDir shows, whoever set it.
        if (key == Settings::SeriesDir)
            ui->SelDir->setDirName(st->text(Settings::SeriesDir));
        // Without a session the panel rescans for the other layout itself.
        if (key == Settings::KwzStandard && !session && !dirs->directory().isEmpty())
            aDirSelected(dirs->directory());
    });
    // A new scan result rebuilds the box before newSets is passed on with the number of sets.
    connect(dirs, &SeriesDirectory::newSets, this, [this](int count) {
        showSets();
        emit newSets(count);
    });
    connect(dirs, &SeriesDirectory::currentChanged, this, [this](int index) {
        // The blocker keeps the box quiet while its index is set from the series, so the change is
        // not reported back as a new one.
        const QSignalBlocker quiet(ui->SubDirs);
        ui->SubDirs->setCurrentIndex(index);
    });
    connect(dirs, &SeriesDirectory::selectedDir, this, &SelectDataDir::selected);
    connect(dirs, &SeriesDirectory::selectedFiles, this, &SelectDataDir::selectedFileInfoList);
    connect(dirs, &SeriesDirectory::noMoreSets, this, &SelectDataDir::noMoreSets);
    showSets();
}

void SelectDataDir::showSets()
{
    // The box is emptied and refilled with its signals blocked, so the rebuild reports no index
    // changes of its own.
    const QSignalBlocker quiet(ui->SubDirs);
    ui->SubDirs->clear();
    ui->SubDirs->addItems(dirs->itemTexts());
    ui->SubDirs->setCurrentIndex(dirs->currentIndex());
}

void SelectDataDir::aDirSelected(const QString &dir)
{
    // The directory shown is the one scanned, also when a command chose it.
    ui->SelDir->setDirName(dir);
    // With a session, the session scans the directory. Without one, the directory is stored and
    // scanned here with the current KWZ flag and pattern.
    if (session) {
        session->scanSeriesDir(dir);
        return;
    }
    st->set(Settings::SeriesDir, dir);
    dirs->scan(dir, st->on(Settings::KwzStandard), st->text(Settings::SeriesPattern));
}

void SelectDataDir::setIsKWZStandard(bool f)
{
    st->set(Settings::KwzStandard, f);
}

void SelectDataDir::set()
{
    if (session)
        session->setSeriesSet();
    else
        dirs->set();
}

void SelectDataDir::next()
{
    advance();
}

// Returns what the series reports when it advances to the next set; next() ignores that result.
bool SelectDataDir::advance()
{
    return dirs->advance();
}

void SelectDataDir::setFirstSet(int firstIdx)
{
    dirs->setFirstSet(firstIdx);
}

void SelectDataDir::setNextSet(int lastIdx)
{
    dirs->setNextSet(lastIdx);
}

double SelectDataDir::currentEnergy() const
{
    return dirs->currentEnergy();
}

QString SelectDataDir::currentTag() const
{
    return dirs->currentTag();
}

bool SelectDataDir::isKWZStandard() const
{
    return st->on(Settings::KwzStandard);
}

QString SelectDataDir::pattern() const
{
    return st->text(Settings::SeriesPattern);
}

void SelectDataDir::setPattern(const QString &text)
{
    st->set(Settings::SeriesPattern, text);
}

int SelectDataDir::count() const
{
    return dirs->count();
}

int SelectDataDir::currentIndex() const
{
    return dirs->currentIndex();
}

QString SelectDataDir::itemText(int index) const
{
    return dirs->itemText(index);
}

SelectDir *SelectDataDir::selDir() const
{
    return ui->SelDir;
}
