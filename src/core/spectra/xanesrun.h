#pragma once

#include "spectra/alignment.h"
#include "spectra/xanesanalysis.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

class QThread;

// What the maps of a reconstructed series are made from and where they go.
struct XanesJob
{
    QString dir; // searched with its sub-folders
    QString pattern = QStringLiteral("*");
    int sliceFrom = 0;
    int sliceTo = 0; // a range of slices is analysed slice by slice
    XanesParams params;
    QStringList referenceNames; // one per reference file
    QStringList referenceFiles;
    bool align = true;
    // A range of at least 4 slices registered as one block in three dimensions, for a sample
    // that also moved along the axis; else each slice on its own.
    bool align3d = false;
    double alignReference = 0; // eV; 0 (or less): the highest energy
    QString shiftsFile; // shifts applied as they stand instead of registering; empty: register
    QString saveDir; // empty: nothing is written
    double dataOffset = 10; // the offset the result data files were written with
    int threads = 0; // 0: every core
    const std::atomic<bool> *stop = nullptr; // when set, the run ends at the next slice or energy
};

// The maps of one slice with the aligned slices they were made from.
struct XanesSliceResult
{
    int slice = 0;
    int width = 0;
    int height = 0;
    std::vector<double> energies; // increasing
    std::vector<std::vector<float>> images; // one per energy, aligned
    std::vector<EnergyShift> shifts; // one per energy
    XanesMaps maps;

    // The aligned slices as the analysis reads them (pointing into `images`).
    XanesStack stack() const;
};

struct XanesResult
{
    bool ok = false;
    QString error; // why not, when not ok
    XanesParams params;
    std::vector<XanesReference> references;
    // The first slice of the range, kept for looking at; the others are only written.
    XanesSliceResult shown;
    QStringList written; // files, in the order written
};

// Reads the slices of the job, registers them across energies, computes the maps and writes
// them (the slice numbers of the range that the series holds): "xanes-NNNNN-edge_jump.tif", "-e0",
// "-whiteline_energy", "-whiteline_height",
// "-fraction-NAME", "-rfactor" (float TIFFs, NaN where masked) and "xanes-NNNNN-shifts.txt".
// Blocking; safe to run on any thread.
XanesResult runXanes(const XanesJob &job);

// Runs jobs on a thread of its own, one at a time, and hands each result over on its owner's
// thread.
class XanesRunner : public QObject
{
    Q_OBJECT

public:
    explicit XanesRunner(QObject *parent = nullptr);
    ~XanesRunner() override;

    // False (nothing started) while a job runs.
    bool start(const XanesJob &job);
    bool busy() const { return thread != nullptr; }
    std::shared_ptr<const XanesResult> last() const { return lastResult; }

signals:
    void started();
    void finished(std::shared_ptr<const XanesResult> result);

private:
    QThread *thread = nullptr;
    std::shared_ptr<const XanesResult> lastResult;
    std::atomic<bool> stopping{false};
};
