/*
 * A directory chooser: a frame with a button, a name field and a directory dialog. It reports each
 * chosen directory by a signal and keeps it as the shown name.
 */
#pragma once

#include <QFrame>

#include <memory>

class QFileDialog;
namespace Ui {
class SelectDir;
}

// Chooses one directory.
class SelectDir : public QFrame
{
    Q_OBJECT

public:
    explicit SelectDir(QWidget *parent = nullptr);
    ~SelectDir() override;

    QString dirName() const;
    void setButtonText(const QString &text);
    // Where the dialog opens next.
    void setDialogDirectory(const QString &dir);
    QFileDialog *dialog() const { return fileDialog; }

public slots:
    void setDirName(const QString &dir);

signals:
    void aDirSelected(QString dir);

private:
    std::unique_ptr<Ui::SelectDir> ui;
    QFileDialog *fileDialog = nullptr;
};
