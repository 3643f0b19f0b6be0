#pragma once

#include <QFileInfoList>
#include <QFrame>
#include <QList>
#include <QStringList>

#include <memory>

class CtFileSet;
class SelectDir;
namespace Ui {
class SelectDataDir;
}

// The directory of a CT-XAFS run and its data sets, one per energy: runs of files in one
// directory (the KWZ layout) or sub-directories. Selecting a set emits its files for loading.
class SelectDataDir : public QFrame
{
    Q_OBJECT

public:
    explicit SelectDataDir(QWidget *parent = nullptr);
    ~SelectDataDir() override;

    bool advance();
    // The energy in eV of the current data set, unit factor applied; 0 without one.
    double currentEnergy() const;
    QString currentTag() const;
    bool isKWZStandard() const;
    QString pattern() const;
    void setPattern(const QString &text);
    int count() const;
    int currentIndex() const;
    // The first data set at or after `index` that this process reconstructs (all of them, unless
    // it is one of the ranks of an MPI job), or -1.
    int ownSetFrom(int index) const;
    QString itemText(int index) const;
    SelectDir *selDir() const;

    QList<CtFileSet *> fileSets; // owned
    QStringList subDirs;

public slots:
    void aDirSelected(const QString &dir);
    void changedKWZStd();
    void setFileSets(const QString &dir);
    void setSubDirs(const QString &dir);
    void setIsKWZStandard(bool f);
    void set();
    void next();
    void setFirstSet(int firstIdx);
    void setNextSet(int lastIdx);

signals:
    void newSets(int items);
    void selected(QString dir, QStringList patterns);
    void selectedFileInfoList(QFileInfoList fileInofs);
    void noMoreSets();

private:
    void clearFileSets();

    std::unique_ptr<Ui::SelectDataDir> ui;
};
