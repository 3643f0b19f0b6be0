#pragma once

#include "io/pixelblock.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// True when the file carries the HDF5 signature (at offset 0 or at a user-block boundary of
// 512, 1024, 2048 ... bytes) or, when it cannot be read, has one of the suffixes .h5, .hdf5,
// .nxs.
bool looksLikeHdf5(const QString &path);

// The HDF5 library of the distribution is built without thread safety: every call into it,
// from any thread, holds this one lock.
std::recursive_mutex &hdf5Lock();

// Angle origin and angular range (degrees) of a data set whose projections lie at `angles`
// (degrees, in order): the first angle and n times the step, when every angle lies within a
// hundredth of a step of first + k * step; nullopt otherwise (and for fewer than two angles).
struct AngleSpan
{
    double originDeg = 0;
    double rangeDeg = 0;
};
std::optional<AngleSpan> evenlySpaced(const std::vector<double> &angles);

// Detector lines of a scan to read: `count` lines from `first` on, rows or (rows false)
// columns. A count of 0 means the whole frame.
struct FrameWindow
{
    int first = 0;
    int count = 0;
    bool rows = true;
};

// One tomography scan in an HDF5 file, in either of the two layouts beamlines write:
// - NeXus NXtomo: a group at the root (the NXentry) holding a 3-D `data` dataset under
//   instrument/detector or data, a per-frame `image_key` (0 projection, 1 flat, 2 dark; other
//   values are skipped) beside it, and `rotation_angle` under sample or data;
// - Data Exchange: /exchange/data (projections), /exchange/data_white (flats),
//   /exchange/data_dark (darks), /exchange/theta (angles).
// Frames are 3-D datasets of frames x rows x columns of 8-, 16- or 32-bit integers or 32- or
// 64-bit floats, chunked or contiguous, with any filter the HDF5 library decodes.
class H5Scan
{
public:
    H5Scan();
    ~H5Scan();
    H5Scan(const H5Scan &) = delete;
    H5Scan &operator=(const H5Scan &) = delete;

    // Opens the file and finds its layout; on failure one line in the debug log names the
    // reason and the file, and nothing stays open. The check program (zorvik-h5check) reads
    // the file first, so that a crash of the HDF5 library on a damaged file ends only it.
    bool open(const QString &path);

    // The check program: set (tests, tools), else zorvik-h5check beside the running program or
    // in ../libexec from it; empty when there is none (files are then read without the check).
    static void setCheckProgram(const QString &path);
    static QString checkProgram();
    // The check program's work, in the process that calls it: reads the parts of the file a
    // load goes through and returns the exit code (0 readable, 3 refused by a check of ours);
    // a crash of the library ends the process.
    static int checkHere(const QString &path);
    void close();
    // A quiet scan logs nothing (for a look at the size before the real load).
    void setQuiet(bool f) { quiet = f; }
    bool isOpen() const;

    const QString &path() const { return filePath; }
    QString layoutName() const; // "NXtomo" or "Data Exchange"
    int width() const { return frameWidth; }
    int height() const { return frameHeight; }
    PixelBlock::Format format() const { return pixelFormat; }
    int projectionCount() const { return int(projections.frames.size()); }
    int flatCount() const { return int(flats.frames.size()); }
    int darkCount() const { return int(darks.frames.size()); }
    // The angles of the projections in degrees, in frame order; empty when the file has none
    // that fit.
    const std::vector<double> &angles() const { return projectionAngles; }

    // Bytes the projections take in memory as the image set keeps them (in their own pixel
    // type), plus the two mean images (doubles), with `lines` detector lines per frame (0: all).
    qint64 bytesInMemory(int lines) const;

    // Reads projections first .. first + count - 1 (in projection order), cut to the window,
    // into `out` (one block each, appended). False, with one log line, on a read error.
    bool readProjections(int first, int count, const FrameWindow &window,
                         std::vector<PixelBlock> &out);
    // The mean of the flat (or dark) frames as a block of doubles, cut to the window; an empty
    // block when the file has none. False, with one log line, on a read error.
    bool meanOfFlats(const FrameWindow &window, PixelBlock &out);
    bool meanOfDarks(const FrameWindow &window, PixelBlock &out);

private:
    // Opens the file in this process.
    bool openHere(const QString &path);
    // False, with one log line, when reading the file kills the check program; the file is
    // then not touched in this process.
    bool survivesCheck(const QString &path);

    struct Frames
    {
        long long dataset = -1; // hid_t
        std::vector<int> frames; // frame indices in the dataset
        QString name;
    };
    bool findLayout();
    bool openFrames(const QString &name, Frames &f, bool isData);
    bool readFrame(const Frames &f, int frame, const FrameWindow &window, long long memType,
                   char *dest);
    bool meanOf(const Frames &f, const FrameWindow &window, PixelBlock &out);
    bool fail(const QString &message);

    QString filePath;
    bool quiet = false;
    long long file = -1; // hid_t
    bool nxtomo = false;
    int frameWidth = 0;
    int frameHeight = 0;
    PixelBlock::Format pixelFormat = PixelBlock::Format::None;
    Frames projections;
    Frames flats;
    Frames darks;
    std::vector<double> projectionAngles;
};
