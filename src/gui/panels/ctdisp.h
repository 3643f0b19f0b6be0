#pragma once

#include <QFrame>
#include <QImage>
#include <QList>

#include <memory>

class ImgDisp;
class QLabel;
class SeekCtrl;
namespace Ui {
class CtDisp;
}

// The pictures of the slices reconstructed in one calculation, ordered by slice number, stepped
// through with a seek control; a line under the picture names its slice (and the energy tag of
// its data set).
class CtDisp : public QFrame
{
    Q_OBJECT

public:
    explicit CtDisp(QWidget *parent = nullptr);
    ~CtDisp() override;

    int count() const { return int(entries.size()); }
    int slice(int idx) const { return entries.at(idx).no; }
    // What the line under the picture says of the one shown: "Slice 12" or "Slice 12, 7112eV".
    QString shownCaption() const;
    ImgDisp *display() const;
    SeekCtrl *seeker() const;

public slots:
    void clear();
    void addImg(int no, const QImage &img, const QString &tag = QString());
    // A picture placed by `order` (as a slice number would) under a caption of its own, such as
    // the centre of a trial of a centre scan.
    void addTitled(int order, const QImage &img, const QString &title);
    void showImg(int idx);
    QList<QImage> getQImages() const;

private:
    struct Entry
    {
        int no;
        QImage img;
        QString caption;
    };
    std::unique_ptr<Ui::CtDisp> ui;
    QList<Entry> entries;
    QLabel *caption;
};
