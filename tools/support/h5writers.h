#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// Writers of HDF5 scan files with the HDF5 C library, for tests, the demo series and benchmarks.

// Pixel types a dataset is stored in.
enum class H5Pixel { UInt8, UInt16, UInt32, Int16, Float32, Float64, Int32 };

// One HDF5 file being written; datasets, attributes and links are made by path, with the groups
// on the way created. Every call is checked; ok() turns false at the first failure.
class H5Writer
{
public:
    explicit H5Writer(const QString &path); // created anew
    ~H5Writer();
    H5Writer(const H5Writer &) = delete;
    H5Writer &operator=(const H5Writer &) = delete;

    bool ok() const { return good; }
    // A dataset of shape `dims` holding `values` (row-major) converted to `type`. With
    // chunkFrames > 0 it is chunked by that many frames of the first dimension (whole in the
    // others), with gzip > 0 also compressed at that level.
    bool write(const QString &path, const std::vector<long long> &dims,
               const std::vector<double> &values, H5Pixel type, int chunkFrames = 0, int gzip = 0);
    // A 3-D dataset of `frames` frames of height x width written one frame at a time:
    // `frame(k, values)` fills the height * width values of frame k. Chunked and compressed as
    // write() does; a large scan never has to be in memory whole.
    bool writeFrames(const QString &path, long long frames, long long height, long long width,
                     H5Pixel type, int chunkFrames, int gzip,
                     const std::function<void(int, std::vector<double> &)> &frame);
    // A string attribute on the group or dataset at `path`.
    bool attribute(const QString &path, const char *name, const QString &text);
    // A soft link at `link` to `target`.
    bool softLink(const QString &target, const QString &link);
    bool group(const QString &path);

private:
    long long file = -1;
    bool good = false;
};

// A scan to write: frames of width x height counts, row 0 first, and the projection angles.
struct H5ScanFrames
{
    int width = 0;
    int height = 0;
    std::vector<std::vector<double>> projections;
    std::vector<std::vector<double>> flats;
    std::vector<std::vector<double>> darks;
    std::vector<double> anglesDeg; // one per projection
};

struct H5ScanOptions
{
    enum class Layout { NXtomo, DataExchange };
    Layout layout = Layout::NXtomo;
    H5Pixel pixel = H5Pixel::UInt16;
    int chunkFrames = 0; // 0: contiguous
    int gzip = 0; // a level: compressed (chunked by one frame when chunkFrames is 0)
    bool anglesInRadians = false; // write the angles in radians, with units "rad"
};

// NXtomo: /entry (NXentry, definition NXtomo) with instrument/detector/data holding the dark
// frames, half the flats, the projections and the other flats in this order, image_key beside it,
// sample/rotation_angle (flats and darks at the first angle), and /entry/data linking to data,
// image_key and rotation_angle. Data Exchange: /exchange/data, data_white, data_dark, theta.
bool writeH5Scan(const QString &path, const H5ScanFrames &scan, const H5ScanOptions &options = {});
