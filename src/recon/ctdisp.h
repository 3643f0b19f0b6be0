#pragma once

#include <QFrame>
#include <QImage>
#include <QList>

#include <memory>

class ImgDisp;
class SeekCtrl;
namespace Ui {
class CtDisp;
}

// The pictures of the slices reconstructed in one calculation, ordered by slice number, stepped
// through with a seek control.
class CtDisp : public QFrame
{
    Q_OBJECT

public:
    explicit CtDisp(QWidget *parent = nullptr);
    ~CtDisp() override;

    int count() const { return int(entries.size()); }
    int slice(int idx) const { return entries.at(idx).no; }
    ImgDisp *display() const;
    SeekCtrl *seeker() const;

public slots:
    void clear();
    void addImg(int no, const QImage &img);
    void showImg(int idx);
    QList<QImage> getQImages() const;

private:
    struct Entry
    {
        int no;
        QImage img;
    };
    std::unique_ptr<Ui::CtDisp> ui;
    QList<Entry> entries;
};
