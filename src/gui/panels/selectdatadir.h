#pragma once

#include "session/settings.h"

#include <QFileInfoList>
#include <QFrame>
#include <QStringList>

#include <memory>

class SelectDir;
class SeriesDirectory;
class Session;
namespace Ui {
class SelectDataDir;
}

// The directory of a CT-XAFS run and its data sets, one per energy: runs of files in one
// directory (the KWZ layout) or sub-directories. A view of a series directory: of its own, or
// of the session's once setSession() is called. Selecting a set emits its files for loading.
class SelectDataDir : public QFrame
{
    Q_OBJECT

public:
    explicit SelectDataDir(QWidget *parent = nullptr);
    ~SelectDataDir() override;

    // Shows the session's series directory and settings from now on.
    void setSession(Session *session);
    SeriesDirectory *series() const { return dirs; }

    bool advance();
    // The energy in eV of the current data set, unit factor applied; 0 without one.
    double currentEnergy() const;
    QString currentTag() const;
    bool isKWZStandard() const;
    QString pattern() const;
    void setPattern(const QString &text);
    int count() const;
    int currentIndex() const;
    QString itemText(int index) const;
    SelectDir *selDir() const;

public slots:
    void aDirSelected(const QString &dir);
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
    void follow(SeriesDirectory *series, Settings *settings);
    void showSets();

    std::unique_ptr<Ui::SelectDataDir> ui;
    SeriesDirectory *dirs;
    Settings *st;
    Session *session = nullptr;
};
