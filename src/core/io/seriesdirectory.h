#pragma once

#include <QFileInfoList>
#include <QList>
#include <QObject>
#include <QStringList>

class CtFileSet;

// The directory of a CT-XAFS run and its data sets, one per energy: runs of files in one
// directory (the KWZ layout), files that hold a whole scan each, or sub-directories. One set is
// the current one; choosing it hands out its files for loading. The data-set panel is a view of
// it.
class SeriesDirectory : public QObject
{
    Q_OBJECT

public:
    explicit SeriesDirectory(QObject *parent = nullptr);
    ~SeriesDirectory() override;

    // Scans `dir` for its data sets: in the KWZ layout the files matching `pattern` (one
    // wildcard, blanks included), else its sub-directories. The first set becomes current.
    void scan(const QString &dir, bool kwzStandard, const QString &pattern);
    const QString &directory() const { return dir; }
    bool isKwzStandard() const { return kwz; }

    int count() const;
    int currentIndex() const { return current; }
    void setCurrentIndex(int index);
    // "1 : sample (7112[eV], 180)", or "1 : 7112eV" for a sub-directory.
    QString itemText(int index) const;
    QStringList itemTexts() const;
    // The energy in eV of the current data set, unit factor applied; 0 without one.
    double currentEnergy() const;
    QString currentTag() const;

    // The first data set at or after `index` that this process reconstructs (all of them, unless
    // it is one of the ranks of an MPI job), or -1.
    int ownSetFrom(int index) const;
    // Chooses the current set (moved on to the next one of this process in an MPI job): its
    // files are handed out by selectedFiles() (KWZ) or selectedDir() (sub-directories), or
    // noMoreSets() when there is none.
    void set();
    // The next set of this process becomes current; false when there is none.
    bool advance();
    // Sets the set at firstIdx current and chooses it.
    void setFirstSet(int firstIdx);
    // The next set of this process up to lastIdx, chosen; noMoreSets() past it.
    void setNextSet(int lastIdx);

signals:
    // The sets were scanned anew; their count.
    void newSets(int count);
    void currentChanged(int index);
    void selectedDir(QString dir, QStringList patterns);
    void selectedFiles(QFileInfoList files);
    void noMoreSets();

private:
    void clearFileSets();

    QString dir;
    bool kwz = true;
    QString pattern;
    QList<CtFileSet *> fileSets; // owned
    QStringList subDirs;
    int current = -1;
};
