// Sequential runs of a CT-XAFS series, and setup files.
#include "mainwindow/body.h"

#include "support/log.h"
#include "support/textutils.h"
#include "automation/xafsbatch.h"
#include "ui_body.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

void Body::newSets(int count)
{
    if (ui->keepOnNewSet->isChecked())
        return;
    ui->SeqCalcFrom->setValue(1);
    ui->SeqCalcTo->setValue(count);
}

void Body::setFirstImageSet()
{
    emit stage(tr("Loading first Data Set"), qulonglong(xafsBatch->takeInterval()));
    emit setFirstSet(ui->SeqCalcFrom->value() - 1);
}

void Body::setNextImageSet()
{
    emit stage(tr("Loading next Data Set"), qulonglong(xafsBatch->takeInterval()));
    emit setNextSet(ui->SeqCalcTo->value() - 1);
}

void Body::startingSeqCalc()
{
    ui->SeqCalc->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 128);"));
}

void Body::finishedSeqCalc()
{
    ui->SeqCalc->setStyleSheet(QStringLiteral("background-color: rgb(213, 245, 255);"));
}

void Body::noticedStage(QString msg, qlonglong dEt)
{
    ui->ProgressMsg->setText(msg);
    ui->DeltaET->setText(QString::number(int(dEt / 100) / 10.0, 'g', 6));
    ui->TotalET->setText(QString::number(xafsBatch->elapsed() / 1000));
}

void Body::showSaveSetupD()
{
    setupDialogSaves = true;
    setupDialog->setAcceptMode(QFileDialog::AcceptSave);
    setupDialog->setFileMode(QFileDialog::AnyFile);
    setupDialog->show();
}

void Body::showLoadSetupD()
{
    setupDialogSaves = false;
    setupDialog->setAcceptMode(QFileDialog::AcceptOpen);
    setupDialog->setFileMode(QFileDialog::ExistingFile);
    setupDialog->show();
}

void Body::saveLoadFileSelected(QString fname)
{
    if (setupDialogSaves)
        saveSetup(fname);
    else
        loadSetup(fname);
}

void Body::saveSetup(QString fname)
{
    QSaveFile file(fname);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        logWithFile(QStringLiteral("can't open save setup file : "), fname);
        return;
    }
    QTextStream out(&file);
    commands.writeSetup(out);
    out.flush();
    if (!file.commit())
        logWithFile(QStringLiteral("can't open save setup file : "), fname);
}

void Body::loadSetup(QString fname)
{
    QFile file(fname);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        logWithFile(QStringLiteral("can't open save setup file : "), fname);
        return;
    }
    // A setup that loads itself, directly or through another one, would never end.
    const QString canonical = QFileInfo(file).canonicalFilePath();
    if (setupsLoading.contains(canonical)) {
        logWithFile(QStringLiteral("setup file is being loaded already, not loaded again : "),
                    fname);
        return;
    }
    setupsLoading << canonical;
    QTextStream in(&file);
    QString line;
    int number = 0;
    while (in.readLineInto(&line)) {
        // A saved setup holds the settings beyond the classic ones (filter options, a centre
        // that follows the recorded ones) only where they differ from the classic behaviour,
        // so it stands for the classic ones where it holds none.
        if (++number == 1 && line.startsWith(QLatin1String(savedSetupTitle)))
            ui->procCtrl->resetBeyondClassic();
        // Section lines and commented rows are notes for the reader.
        BatchCmd cmd = parseCommand(stripComment(line));
        if (cmd.name.isEmpty())
            continue;
        cmd.origin = QStringLiteral("%1:%2").arg(fname).arg(number);
        execLine(cmd, Session::Source::Replay);
    }
    setupsLoading.removeLast();
}
