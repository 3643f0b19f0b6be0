#pragma once

#include <QFrame>

// A frame that reports being closed (used as the separate window of a pop/dock frame).
class ClosableBase : public QFrame
{
    Q_OBJECT

public:
    explicit ClosableBase(QWidget *parent = nullptr);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *e) override;
};
