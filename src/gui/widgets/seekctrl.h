#pragma once

#include <QFrame>

#include <memory>

namespace Ui {
class SeekCtrl;
}

// Picks an index with a slider, a spin box and two arrow buttons that step by 10, all kept in
// step; every change is reported by newIndex().
class SeekCtrl : public QFrame
{
    Q_OBJECT

public:
    explicit SeekCtrl(QWidget *parent = nullptr);
    ~SeekCtrl() override;

    // The last valid index, for slider and spin box alike.
    void setMaximum(int max);
    int maximum() const;
    int value() const;
    // Sets the spin box, which moves the slider and reports a change.
    void setValue(int v);

signals:
    void newIndex(int idx);

private slots:
    void sliderMoved(int val);
    void indexChanged(int val);
    void inc();
    void dec();

private:
    void stepTo(int a);

    std::unique_ptr<Ui::SeekCtrl> ui;
};
