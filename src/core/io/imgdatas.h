#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class ColorScale;
class H5Scan;
class ImgData;

// The projections of one data set, in the order they were accepted, all of one size; and where
// the I0 and background image panels keep their current images. Each image keeps the position
// of its file in the list of files selected for the set, so that a refused file leaves a gap
// instead of moving every later image into its place: the angle of a projection follows from
// its position.
class ImgDatas : public QObject
{
    Q_OBJECT

public:
    explicit ImgDatas(QObject *parent = nullptr);
    ~ImgDatas() override;

    // Shows image `index` through the colour scale; false when there is no such image.
    bool makeImage(int index, QImage &image, ColorScale &scale);

    int count() const { return int(imgs.size()); }
    // The position in the selected file list of image `index`. Images put into `imgs` directly,
    // not through add(), stand at their index.
    int position(int index) const;
    // How many files were selected for the set: one past the last position offered to add(),
    // refused files included (at least count()).
    int selectedCount() const;
    // Files offered but refused.
    int refusedCount() const { return selectedCount() - count(); }
    // Logs one line telling how many files of the set were refused, when any were.
    void reportRefused() const;

    // Detector lines a set started from now on keeps: lines first .. last (inclusive) along the
    // slice direction, which is the image rows when `rows` (a vertical rotation axis) and the
    // columns otherwise; last < first (or first < 0) keeps them all. A window reaching past the
    // images is cut at their end. Slice numbers stay those of the whole detector.
    void setLineWindow(int first, int last, bool rows);
    int requestedFirst() const { return wantFirst; }
    int requestedLast() const { return wantLast; }

    // The window of the loaded set: its first line on the detector, its number of lines (0 when
    // the whole images are kept) and whether its lines are rows.
    int lineOffset() const { return windowFirst; }
    int lineCount() const { return windowCount; }
    bool windowIsRows() const { return windowRows; }
    bool windowed() const { return windowCount > 0; }
    // The size of the whole detector images the set was cut from (width x height when whole).
    int fullWidth = 0;
    int fullHeight = 0;
    // The line of the images that holds detector slice `slice` (a row when rotAxIsV, else a
    // column); -1 when the set does not hold it. A window cut across the other direction
    // holds no slice of that axis.
    int lineOfSlice(int slice, bool rotAxIsV) const;
    // Says in one log line why slice `slice` is not held (outside the window or the images, or
    // a window of the other axis).
    void reportMissingSlice(int slice, bool rotAxIsV) const;
    // The same cause for any number of slices, without the slice ("they lie outside the images
    // (0 .. 31)"), so that the causes of many refused slices fold into one line.
    QString missingSliceCause(bool rotAxIsV) const;
    // Cuts a range of slices from .. to (step step) to the loaded window, with one log line when
    // it changes; false, with the range as it was, when no slice of it is held.
    bool clipSliceRange(int &from, int &to, int step, bool rotAxIsV) const;

    int width = 0;
    int height = 0;
    QList<ImgData *> imgs; // owned
    ImgData **i0Img = nullptr; // not owned; the pointer there may be null
    ImgData **bgImg = nullptr; // likewise

    // The incident intensity of the projections over that of the I0 image (the "I0 of Image"
    // panels): every absorbance of a sinogram gets ln of it added, so that a beam that was
    // stronger or weaker while the projections were taken does not shift the slice. 1 (the
    // panels' defaults) changes nothing. Set by the owner while no calculation reads the set.
    double incidentRatio = 1.0;

    // The I0 and background images when they are loaded, else null.
    const ImgData *i0Image() const;
    const ImgData *bgImage() const;

    // Loading a multi-frame file (an HDF5 scan) goes in steps, so that the caller can show
    // progress between them: beginAdd() opens the file and checks it, continueAdd() reads the
    // next frames. A single-image file is done at once.
    enum class AddResult { Refused, Accepted, GoesOn };
    AddResult beginAdd(const QString &filePath, int position = -1);
    AddResult continueAdd();
    bool addGoesOn() const { return scan != nullptr; }
    QString fileBeingAdded() const;
    // Frames of the file being added read so far, and its total.
    int framesRead() const { return scanRead; }
    int framesTotal() const { return scanTotal; }
    // Frames read per step (at least one): about 64 MB.
    int framesPerStep() const;

    // What the scan that started the set carries besides its projections: the mean of its flat
    // frames (the I0 image) and of its dark frames (the background), which the caller takes
    // over, and the angles of its projections in degrees (empty when it has none).
    std::unique_ptr<ImgData> takeFlatMean();
    std::unique_ptr<ImgData> takeDarkMean();
    const std::vector<double> &scanAngles() const { return angles; }

    // Bytes the images of the set take now.
    qint64 bytesHeld() const;
    // Whether `bytes` more fit in memory (physical memory, or the limit set for tests); if not,
    // one log line with the figures.
    bool fitsInMemory(qint64 bytes, const QString &what) const;
    static qint64 physicalMemory();
    // The limit fitsInMemory compares with; 0 (the default) means the physical memory.
    static void setMemoryLimit(qint64 bytes);
    static qint64 memoryLimit();

public slots:
    // Loads one file as the file at `position` of the selected list (a negative position is the
    // next one) and appends it; the position counts as selected even when the file is refused.
    bool add(QString filePath, int position);
    // The same at the next position: after all files offered so far.
    bool add(QString filePath);
    // Takes the last image out again, with its position; an empty set then has no size.
    void dropLast();
    // Both empty the positions too; clearImgs() keeps the size and line window.
    void clearImgs();
    void clear();

signals:
    void imageUpdated();

private:
    // Takes the size (and window) of the first image of a set, or checks that a later one is
    // of the same full size; false, with a log line, when it does not fit.
    bool acceptSize(int w, int h, const QString &filePath);
    void abandonScan();

    QList<int> positions; // of imgs, one each
    int selected = 0; // one past the last position offered
    int wantFirst = 0;
    int wantLast = -1;
    bool wantRows = true;
    int windowFirst = 0;
    int windowCount = 0;
    bool windowRows = true;
    std::unique_ptr<H5Scan> scan;
    int scanPosition = 0; // position of the first frame of the scan being read
    int scanRead = 0;
    int scanTotal = 0;
    qsizetype scanFirstImage = 0; // index in imgs of the first frame of the scan
    std::unique_ptr<ImgData> flatMean;
    std::unique_ptr<ImgData> darkMean;
    std::vector<double> angles;
};
