#include "panels/selectdatadir.h"

#include "support/clusterjob.h"
#include "support/textutils.h"
#include "io/ctfileset.h"
#include "io/engtag.h"
#include "panels/selectdir.h"
#include "ui_selectdatadir.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

SelectDataDir::SelectDataDir(QWidget *parent)
    : QFrame(parent), ui(std::make_unique<Ui::SelectDataDir>())
{
    ui->setupUi(this);
    ui->SelDir->setButtonText(tr("Sel. Data Dir."));
    connect(ui->SelDir, &SelectDir::aDirSelected, this, &SelectDataDir::aDirSelected);
    connect(ui->isKWZStd_, &QRadioButton::toggled, this, &SelectDataDir::changedKWZStd);
    connect(ui->Set, &QPushButton::clicked, this, &SelectDataDir::set);
    connect(ui->Next, &QPushButton::clicked, this, &SelectDataDir::next);
}

SelectDataDir::~SelectDataDir()
{
    clearFileSets();
}

void SelectDataDir::aDirSelected(const QString &dir)
{
    // The directory shown is the one scanned, also when a command chose it.
    ui->SelDir->setDirName(dir);
    if (ui->isKWZStd_->isChecked())
        setFileSets(dir);
    else
        setSubDirs(dir);
    emit newSets(ui->SubDirs->count());
}

void SelectDataDir::changedKWZStd()
{
    aDirSelected(ui->SelDir->dirName());
}

void SelectDataDir::clearFileSets()
{
    qDeleteAll(fileSets);
    fileSets.clear();
}

void SelectDataDir::setFileSets(const QString &dir)
{
    const QFileInfoList files =
        QDir(dir).entryInfoList(QStringList{ui->Pattern->text()}, QDir::Files, QDir::Name);
    clearFileSets();
    for (const QFileInfo &fi : files) {
        if (!fileSets.isEmpty() && fileSets.last()->belongs(fi)) {
            fileSets.last()->append(fi);
        } else {
            auto *set = new CtFileSet;
            set->start(fi);
            fileSets.append(set);
        }
    }
    ui->SubDirs->setCurrentIndex(0);
    ui->SubDirs->clear();
    for (int k = 0; k < fileSets.size(); ++k) {
        const CtFileSet *set = fileSets.at(k);
        const bool repeated = k > 0 && fileSets.at(k - 1)->baseName == set->baseName;
        const QString base = repeated ? blanks(int(set->baseName.size())) : set->baseName;
        ui->SubDirs->addItem(
            QStringLiteral("%1 : %2 (%3[%4], %5)")
                .arg(k + 1)
                .arg(base, QString::number(set->engValue, 'g', QLocale::FloatingPointShortest),
                     set->engUnit)
                .arg(set->fileInfos.size()));
    }
}

void SelectDataDir::setSubDirs(const QString &dir)
{
    subDirs = QDir(dir).entryList(QStringList{QStringLiteral("*")},
                                  QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ui->SubDirs->setCurrentIndex(0);
    ui->SubDirs->clear();
    for (int k = 0; k < subDirs.size(); ++k)
        ui->SubDirs->addItem(QStringLiteral("%1 : %2").arg(k + 1).arg(subDirs.at(k)));
}

void SelectDataDir::setIsKWZStandard(bool f)
{
    ui->isKWZStd_->setChecked(f);
}

int SelectDataDir::ownSetFrom(int index) const
{
    ClusterJob &job = ClusterJob::instance();
    job.setDealingDataSets();
    return job.nextOwnDataSet(index, ui->SubDirs->count());
}

void SelectDataDir::set()
{
    // In a job of several processes, the chosen set moves on to the next one of this process.
    const int own = ownSetFrom(ui->SubDirs->currentIndex());
    ClusterJob::instance().setHoldsOwnDataSet(own >= 0);
    if (own < 0) {
        emit noMoreSets();
        return;
    }
    ui->SubDirs->setCurrentIndex(own);
    const int i = own;
    if (ui->isKWZStd_->isChecked()) {
        if (i >= 0 && i < fileSets.size())
            emit selectedFileInfoList(fileSets.at(i)->fileInfos);
        else
            emit noMoreSets();
        return;
    }
    if (i < 0 || i >= subDirs.size()) {
        emit noMoreSets();
        return;
    }
    const QString dir = QDir(ui->SelDir->dirName()).filePath(subDirs.at(i));
    emit selected(dir, ui->Pattern->text().split(QRegularExpression(QStringLiteral("\\s+"))));
}

void SelectDataDir::next()
{
    advance();
}

bool SelectDataDir::advance()
{
    const int next = ownSetFrom(ui->SubDirs->currentIndex() + 1);
    if (next < 0)
        return false;
    ui->SubDirs->setCurrentIndex(next);
    return true;
}

void SelectDataDir::setFirstSet(int firstIdx)
{
    ui->SubDirs->setCurrentIndex(firstIdx);
    set();
}

void SelectDataDir::setNextSet(int lastIdx)
{
    const int next = ownSetFrom(ui->SubDirs->currentIndex() + 1);
    if (next >= 0 && next <= lastIdx) {
        ui->SubDirs->setCurrentIndex(next);
        set();
    } else {
        emit noMoreSets();
    }
}

double SelectDataDir::currentEnergy() const
{
    const int i = ui->SubDirs->currentIndex();
    if (ui->isKWZStd_->isChecked()) {
        if (i < 0 || i >= fileSets.size())
            return 0;
        return fileSets.at(i)->engValue * fileSets.at(i)->engFactor;
    }
    if (i < 0 || i >= subDirs.size())
        return 0;
    // The whole sub-directory name is the tag: 7.112keV is 7112 eV, as in the KWZ layout.
    return engOf(subDirs.at(i));
}

QString SelectDataDir::currentTag() const
{
    const int i = ui->SubDirs->currentIndex();
    if (ui->isKWZStd_->isChecked())
        return i >= 0 && i < fileSets.size() ? fileSets.at(i)->engTag : QString();
    return i >= 0 && i < subDirs.size() ? subDirs.at(i) : QString();
}

bool SelectDataDir::isKWZStandard() const
{
    return ui->isKWZStd_->isChecked();
}

QString SelectDataDir::pattern() const
{
    return ui->Pattern->text();
}

void SelectDataDir::setPattern(const QString &text)
{
    ui->Pattern->setText(text);
}

int SelectDataDir::count() const
{
    return ui->SubDirs->count();
}

int SelectDataDir::currentIndex() const
{
    return ui->SubDirs->currentIndex();
}

QString SelectDataDir::itemText(int index) const
{
    return ui->SubDirs->itemText(index);
}

SelectDir *SelectDataDir::selDir() const
{
    return ui->SelDir;
}
