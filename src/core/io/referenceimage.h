#pragma once

#include <QObject>
#include <QSize>
#include <QString>

class ImgData;

// An I0 (beam without sample) or background (dark) image of the data set: chosen by file name,
// or made from a scan (the mean of its flat or dark frames). The image set reads it through
// slot(); the panel that shows it is a view of it. Replacing the image while a run reads it is
// the owner's to prevent (aboutToReplace()).
class ReferenceImage : public QObject
{
    Q_OBJECT

public:
    // `what` names the image in messages: "I0", "Background".
    explicit ReferenceImage(const QString &what, QObject *parent = nullptr);
    ~ReferenceImage() override;

    const QString &what() const { return m_what; }
    // Where the current image is kept (null: none); the image set refers to it.
    ImgData **slot() { return &image; }
    const ImgData *current() const { return image; }
    // For drawing it, which fills the image's scratch row and range cache.
    ImgData *current() { return image; }
    // The file chosen (empty for a made image or none).
    const QString &path() const { return m_path; }
    // Whether the image is usable: loaded, and of the projections' size when checked. False
    // after a file that could not be read.
    bool ok() const { return m_ok; }
    // What a made image is ("mean of the flat frames of x.nxs"); empty otherwise.
    const QString &note() const { return m_note; }
    bool holdsDerived() const { return derived && image; }

    // Loads the file as the image: false (the image before is kept, the state refused) when it
    // cannot be read; an empty name names no file.
    bool load(const QString &fileName);
    // Takes over an image made from the data set, unless an image was chosen by file name (then
    // the made one is deleted). True when it was taken.
    bool setDerived(ImgData *img, const QString &note);
    // Forgets an image made from a data set (a chosen one stays).
    void dropDerived();
    void clear();
    // Marks the image refused, as an unreadable file, while it is not of the projections' size
    // (width x height), saying so once in the log with the file; usable again once the sizes
    // agree. Without image or projections nothing is checked. False when the size differs.
    bool checkSize(int width, int height);

signals:
    // The current image is about to change; whoever reads it on another thread must stop.
    void aboutToReplace();
    // Path, state, note or image changed.
    void changed();

private:
    void replace(ImgData *img);

    QString m_what;
    ImgData *image = nullptr;
    QString m_path;
    QString m_note;
    bool m_ok = false;
    bool derived = false;
    bool sizeRefused = false;
    QSize refusedAgainst; // the projection size of the last refusal
};
