#pragma once

#include <QFrame>

#include <memory>

class QFileDialog;
class QGridLayout;
namespace Ui {
class SelectAFile;
}

// Chooses one existing file (mode 0) or a save location (mode 1, whose directory is created when
// it is set). Name and AddTag name the files saved there.
class SelectAFile : public QFrame
{
    Q_OBJECT

public:
    explicit SelectAFile(QWidget *parent = nullptr);
    ~SelectAFile() override;

    void setMode(int m);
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
    QFileDialog *fileDialog = nullptr;
};
