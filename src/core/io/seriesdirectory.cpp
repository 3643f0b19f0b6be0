/*
 * Scans a run directory into an ordered list of data sets, either runs of matching files
 * (CtFileSet objects owned here) or sub-directory names, and keeps the index of the current one.
 * scan() fills the list and makes the first set current. set(), advance(), setFirstSet() and
 * setNextSet() move that index through ClusterJob, so that a process only takes its own sets, and
 * set() hands the chosen set out by signal. The last scan's layout flag decides which list
 * count(), itemText() and the energy and tag getters read.
 */
#include "io/seriesdirectory.h"

#include "io/ctfileset.h"
#include "io/engtag.h"
#include "support/clusterjob.h"
#include "support/textutils.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

SeriesDirectory::SeriesDirectory(QObject *parent) : QObject(parent) { }

SeriesDirectory::~SeriesDirectory()
{
    clearFileSets();
}

void SeriesDirectory::clearFileSets()
{
    // The sets are raw owned pointers: they are deleted before the list is emptied so that no
    // pointer is lost or left dangling.
    qDeleteAll(fileSets);
    fileSets.clear();
}

void SeriesDirectory::scan(const QString &directory, bool kwzStandard, const QString &filePattern)
{
    dir = directory;
    kwz = kwzStandard;
    pattern = filePattern;
    clearFileSets();
    subDirs.clear();
    if (kwz) {
        // Files come sorted by name, so consecutive files that the last set accepts through
        // belongs() join it, and any file it refuses starts a new set.
        const QFileInfoList files =
            QDir(dir).entryInfoList(QStringList{pattern}, QDir::Files, QDir::Name);
        for (const QFileInfo &fi : files) {
            if (!fileSets.isEmpty() && fileSets.last()->belongs(fi)) {
                fileSets.last()->append(fi);
            } else {
                auto *set = new CtFileSet;
                set->start(fi);
                fileSets.append(set);
            }
        }
    } else {
        subDirs = QDir(dir).entryList(QStringList{QStringLiteral("*")},
                                      QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    // With nothing found the index is -1, and both signals are still sent so that views reset.
    current = count() > 0 ? 0 : -1;
    emit newSets(count());
    emit currentChanged(current);
}

int SeriesDirectory::count() const
{
    return int(kwz ? fileSets.size() : subDirs.size());
}

void SeriesDirectory::setCurrentIndex(int index)
{
    // An unchanged index is ignored too, so currentChanged() is only sent on a real change.
    if (index < 0 || index >= count() || index == current)
        return;
    current = index;
    emit currentChanged(current);
}

QString SeriesDirectory::itemText(int k) const
{
    if (k < 0 || k >= count())
        return {};
    if (!kwz)
        return QStringLiteral("%1 : %2").arg(k + 1).arg(subDirs.at(k));
    const CtFileSet *set = fileSets.at(k);
    // A set with the same base name as the one before shows blanks of that length instead, keeping
    // the columns aligned, e.g. "2 :        (7120[eV], 180)".
    const bool repeated = k > 0 && fileSets.at(k - 1)->baseName == set->baseName;
    const QString base = repeated ? blanks(int(set->baseName.size())) : set->baseName;
    return QStringLiteral("%1 : %2 (%3[%4], %5)")
        .arg(k + 1)
        .arg(base, QString::number(set->engValue, 'g', QLocale::FloatingPointShortest),
             set->engUnit)
        .arg(set->fileInfos.size());
}

QStringList SeriesDirectory::itemTexts() const
{
    QStringList texts;
    for (int k = 0; k < count(); ++k)
        texts << itemText(k);
    return texts;
}

int SeriesDirectory::ownSetFrom(int index) const
{
    // ClusterJob decides which indices belong to this process, and count() bounds its search.
    ClusterJob &job = ClusterJob::instance();
    job.setDealingDataSets();
    return job.nextOwnDataSet(index, count());
}

void SeriesDirectory::set()
{
    // In a job of several processes, the chosen set moves on to the next one of this process.
    const int own = ownSetFrom(current);
    // The job records whether this process holds a set before any signal goes out.
    ClusterJob::instance().setHoldsOwnDataSet(own >= 0);
    if (own < 0) {
        emit noMoreSets();
        return;
    }
    setCurrentIndex(own);
    if (kwz) {
        emit selectedFiles(fileSets.at(own)->fileInfos);
        return;
    }
    // The pattern text is split at runs of whitespace, so "*.tif  *.his" gives two patterns.
    emit selectedDir(QDir(dir).filePath(subDirs.at(own)),
                     pattern.split(QRegularExpression(QStringLiteral("\\s+"))));
}

bool SeriesDirectory::advance()
{
    // The search starts after the current index; from -1 it starts at 0.
    const int next = ownSetFrom(current + 1);
    if (next < 0)
        return false;
    setCurrentIndex(next);
    return true;
}

void SeriesDirectory::setFirstSet(int firstIdx)
{
    // An index beyond the sets chooses from the first one on.
    current = firstIdx >= 0 && firstIdx < count() ? firstIdx : -1;
    // Unlike setCurrentIndex(), this sends currentChanged() even when the index is unchanged.
    emit currentChanged(current);
    set();
}

void SeriesDirectory::setNextSet(int lastIdx)
{
    const int next = ownSetFrom(current + 1);
    // A set of this process beyond lastIdx counts as none, which ends the range.
    if (next >= 0 && next <= lastIdx) {
        setCurrentIndex(next);
        set();
    } else {
        emit noMoreSets();
    }
}

double SeriesDirectory::currentEnergy() const
{
    const int i = current;
    if (i < 0 || i >= count())
        return 0;
    if (kwz)
        return fileSets.at(i)->engValue * fileSets.at(i)->engFactor;
    // The whole sub-directory name is the tag: 7.112keV is 7112 eV, as in the KWZ layout.
    return engOf(subDirs.at(i));
}

QString SeriesDirectory::currentTag() const
{
    const int i = current;
    if (i < 0 || i >= count())
        return {};
    return kwz ? fileSets.at(i)->engTag : subDirs.at(i);
}
