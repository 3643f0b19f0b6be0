#pragma once

#include <QFrame>

#include <memory>

class QButtonGroup;
namespace Ui {
class Body;
}

// The main window: owns every panel, arranges them in one column and connects them.
class Body : public QFrame
{
    Q_OBJECT

public:
    explicit Body(QWidget *parent = nullptr);
    ~Body() override;

public slots:
    // Queued to the batch runner's thread, which handles loading before execution.
    void batchLoad(const QString &fname);
    void batchExec();

    void setFixColorScale(bool f);
    void setAutoSaveImage(bool f);
    void setAutoSaveData(bool f);
    void setColorMin(double v);
    void setColorMax(double v);

signals:
    void finishing();
    void callBatchLoad(QString fname);
    void callBatchExec();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void setShowAdditionalInfo(bool f);
    void setShowAdditionalAdditionalInfo(bool f);

private:
    std::unique_ptr<Ui::Body> ui;
    QButtonGroup *ctSelection = nullptr;
};
