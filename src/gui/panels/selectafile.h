#pragma once

#include "session/settings.h"

#include <QFrame>

#include <memory>

class QFileDialog;
class QGridLayout;
namespace Ui {
class SelectAFile;
}

// Chooses one existing file (mode 0) or a save location (mode 1, whose directory is created when
// it is set). Name and AddTag name the files saved there. Bound to settings, the panel is a view
// of them: path, name and tag are the settings' texts.
class SelectAFile : public QFrame
{
    Q_OBJECT

public:
    explicit SelectAFile(QWidget *parent = nullptr);
    ~SelectAFile() override;

    void setMode(int m);
    // Shows and sets these settings from now on (KeyCount: a field of the panel's own).
    void bind(Settings *settings, Settings::Key path, Settings::Key name = Settings::KeyCount,
              Settings::Key tag = Settings::KeyCount);
    int mode() const { return panelMode; }
    void setPath(const QString &p);
    QString path() const;
    QString name() const;
    QString addTag() const;
    void setName(const QString &text);
    void setAddTag(const QString &text);
    void showNameAndTag(bool f);
    // Grey text shown in the empty path field (what the panel holds that no file names).
    void setPlaceholder(const QString &text);
    QFileDialog *dialog() const { return fileDialog; }

public slots:
    void setStat(bool f);
    void fileSelected0(const QString &fname);
    void clear0();

signals:
    void fileSelected(QString fname);
    void clear();

protected:
    // The row of the form, where derived panels add their own controls.
    QGridLayout *rowLayout() const;

private slots:
    void showDialog();

private:
    std::unique_ptr<Ui::SelectAFile> ui;
    int panelMode = 0;
    Settings *st = nullptr;
    Settings::Key pathKey = Settings::KeyCount;
    Settings::Key nameKey = Settings::KeyCount;
    Settings::Key tagKey = Settings::KeyCount;
    QFileDialog *fileDialog = nullptr;
};
