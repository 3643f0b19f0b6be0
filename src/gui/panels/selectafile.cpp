/*
 * Picks a file path through a QFileDialog and keeps it, with a name and a tag, either in its own
 * line edits or in settings given by bind(). The dialog's choice passes through fileSelected0,
 * which stores the path and name and then emits fileSelected. Clear passes through clear0 in the
 * same way. setMode decides whether the dialog opens an existing file or names a save location,
 * and setPath creates that location in save mode.
 */
#include "panels/selectafile.h"

#include "support/configstore.h"
#include "ui_selectafile.h"
#include "widgets/settingsbinding.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

SelectAFile::SelectAFile(QWidget *parent) : QFrame(parent), ui(std::make_unique<Ui::SelectAFile>())
{
    ui->setupUi(this);
    fileDialog = new QFileDialog(this);
    fileDialog->setDirectory(dataRoot());
    connect(fileDialog, &QFileDialog::fileSelected, this, &SelectAFile::fileSelected0);
    connect(ui->Select, &QPushButton::clicked, this, &SelectAFile::showDialog);
    connect(ui->Clear, &QPushButton::clicked, this, &SelectAFile::clear0);
    // Name and tag start hidden and mode 0 is set, so a new panel opens existing files.
    showNameAndTag(false);
    setMode(0);
}

SelectAFile::~SelectAFile() = default;

void SelectAFile::setMode(int m)
{
    panelMode = m;
    // Only 0 and 1 configure the dialog; any other value is stored in panelMode and leaves the
    // dialog as it was.
    if (m == 0) {
        fileDialog->setAcceptMode(QFileDialog::AcceptOpen);
        fileDialog->setFileMode(QFileDialog::ExistingFile);
        fileDialog->setNameFilters(
            {tr("Img file (*.img)"), tr("Tiff file (*.tif *.tiff)"), tr("Any file (* *.*)")});
    } else if (m == 1) {
        fileDialog->setAcceptMode(QFileDialog::AcceptSave);
        fileDialog->setFileMode(QFileDialog::AnyFile);
        fileDialog->setNameFilters({tr("Any file (* *.*)")});
    }
}

void SelectAFile::bind(Settings *settings, Settings::Key path, Settings::Key name,
                       Settings::Key tag)
{
    st = settings;
    pathKey = path;
    nameKey = name;
    tagKey = tag;
    Bind::text(st, path, ui->FilePath);
    // KeyCount leaves a field unbound, so setName and setAddTag then write that line edit
    // directly.
    if (name != Settings::KeyCount)
        Bind::text(st, name, ui->Name);
    if (tag != Settings::KeyCount)
        Bind::text(st, tag, ui->AddTag);
}

void SelectAFile::setPath(const QString &p)
{
    // A directory that cannot be made shows up when the first file is saved there.
    if (panelMode == 1 && !p.isEmpty())
        QDir().mkpath(p);
    // Once bound, only the setting is written and the field follows it through the binding;
    // unbound, the field takes the text itself.
    if (st)
        st->set(pathKey, p);
    else
        ui->FilePath->setText(p);
}

void SelectAFile::setPlaceholder(const QString &text)
{
    ui->FilePath->setPlaceholderText(text);
}

QString SelectAFile::path() const
{
    return ui->FilePath->text();
}

QString SelectAFile::name() const
{
    return ui->Name->text();
}

QString SelectAFile::addTag() const
{
    return ui->AddTag->text();
}

void SelectAFile::setName(const QString &text)
{
    if (st && nameKey != Settings::KeyCount)
        st->set(nameKey, text);
    else
        ui->Name->setText(text);
}

void SelectAFile::setAddTag(const QString &text)
{
    if (st && tagKey != Settings::KeyCount)
        st->set(tagKey, text);
    else
        ui->AddTag->setText(text);
}

void SelectAFile::showNameAndTag(bool f)
{
    ui->Name->setVisible(f);
    ui->AddTag->setVisible(f);
}

void SelectAFile::setStat(bool f)
{
    ui->FilePath->setStyleSheet(f ? QStringLiteral("background-color: rgb(211, 255, 241);")
                                  : QStringLiteral("background-color: rgb(255, 192, 192);"));
}

void SelectAFile::fileSelected0(const QString &fname)
{
    const QFileInfo info(fname);
    // Example: in mode 1, choosing /data/out/scan.v2.tif stores /data/out as the path and scan as
    // the name, because baseName stops at the first dot. In mode 0 the full file name is the path.
    setPath(panelMode == 1 ? info.absolutePath() : fname);
    setName(info.baseName());
    emit fileSelected(fname);
}

void SelectAFile::clear0()
{
    // The tag is kept; only the path and name are emptied before clear is emitted.
    setPath(QString());
    setName(QString());
    emit clear();
}

QGridLayout *SelectAFile::rowLayout() const
{
    return ui->gridLayout;
}

void SelectAFile::showDialog()
{
    fileDialog->show();
}
