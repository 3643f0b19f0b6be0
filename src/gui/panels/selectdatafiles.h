#pragma once

#include <QFileInfoList>
#include <QFrame>
#include <QStringList>

#include <memory>

class QButtonGroup;
class QFileDialog;
class Session;
namespace Ui {
class SelectDataFiles;
}

// Chooses the projection files of a data set (or, in simple mode, the I0 files of a series) and
// lists the files that were loaded. In "Multi." mode the first chosen file stands for a whole
// data set of identical projections. Given a session, the panel is a view of it: the files go
// to the session, the list shows what it loaded, and the options are its settings.
class SelectDataFiles : public QFrame
{
    Q_OBJECT

public:
    explicit SelectDataFiles(QWidget *parent = nullptr);
    ~SelectDataFiles() override;

    // Shows the session's data files (or, for `i0Files`, its I0 files) from now on.
    void setSession(Session *session, bool i0Files);
    void filesChosen(const QStringList &files);
    void addFileName(const QString &path);
    // Chooses the files of dir that match one of the patterns; the dialog moves there too
    // unless told not to.
    void loadDir(const QString &dir, const QStringList &patterns, bool moveDialog = true);
    void loadFileInfos(const QFileInfoList &list);
    void setSimpleMode(bool f);
    // The "Multi." and "Rows" fields, for a window that shows them elsewhere (its options);
    // the panel keeps working them, wherever they are put.
    QWidget *takeLoadOptions();
    bool keepConditions() const;
    bool loadNewFiles() const;
    void setLoadNewFiles(bool f);
    void setKeepConditions(bool f);
    void setMulti(bool f, int times);
    bool multi() const;
    int multiTimes() const; // as typed; 0 when not a number
    void setTitle(const QString &title);
    void setSelectText(const QString &text);
    QStringList files() const; // the loaded files, in order
    // The detector rows to load (columns with a horizontal axis): from and to as typed; both
    // fields must hold numbers with to >= from >= 0, otherwise every row loads and both are
    // set to 0 and -1.
    void rowWindow(int &from, int &to) const;
    // Sets the row window; to < from (or from < 0) empties both fields: every row.
    void setRowWindow(int from, int to);
    QFileDialog *dialog() const { return fileDialog; }

public slots:
    void clearFiles();
    // Empties the list shown.
    void clearList();
    void prev();
    void next();
    void select(int idx);
    void setExpTime(double time);
    double expTime() const;
    // Frames of a multi-frame file read so far of its total: a progress bar, shown until all
    // are in.
    void showLoadProgress(int done, int total);

signals:
    void currentIndexChanged(int idx);
    void filesSelected(QStringList files, bool newFile);
    void filesCleared();

private slots:
    void showDialog();

private:
    std::unique_ptr<Ui::SelectDataFiles> ui;
    QButtonGroup *loadMode = nullptr;
    QFileDialog *fileDialog = nullptr;
    Session *session = nullptr;
    bool i0List = false;
    bool loadOptionsTaken = false; // shown by another window (takeLoadOptions)
};
