/*
 * A one-directory chooser: the Select button opens a dialog that lists only directories, and the
 * dialog's choice both fills the name field and is passed on as aDirSelected. The field holds the
 * result. dirName reads it back, and setDirName can also write it without the dialog.
 */
#include "panels/selectdir.h"

#include "support/configstore.h"
#include "ui_selectdir.h"

#include <QFileDialog>

SelectDir::SelectDir(QWidget *parent) : QFrame(parent), ui(std::make_unique<Ui::SelectDir>())
{
    ui->setupUi(this);
    fileDialog = new QFileDialog(this);
    fileDialog->setFileMode(QFileDialog::Directory);
    fileDialog->setOption(QFileDialog::ShowDirsOnly, true);
    fileDialog->setAcceptMode(QFileDialog::AcceptOpen);
    fileDialog->setNameFilter(QStringLiteral("(*)"));
    fileDialog->setDirectory(dataRoot());
    // Both connections take the same dialog signal and run in the order connected, so receivers of
    // aDirSelected see dirName still holding the previous name.
    connect(fileDialog, &QFileDialog::fileSelected, this, &SelectDir::aDirSelected);
    connect(fileDialog, &QFileDialog::fileSelected, this, &SelectDir::setDirName);
    connect(ui->Select, &QPushButton::clicked, fileDialog, &QFileDialog::show);
}

SelectDir::~SelectDir() = default;

QString SelectDir::dirName() const
{
    return ui->SelectedDir->text();
}

void SelectDir::setButtonText(const QString &text)
{
    ui->Select->setText(text);
}

void SelectDir::setDialogDirectory(const QString &dir)
{
    fileDialog->setDirectory(dir);
}

void SelectDir::setDirName(const QString &dir)
{
    ui->SelectedDir->setText(dir);
}
