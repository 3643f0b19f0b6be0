#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>

// Options of one benchmark run: "--key value" pairs from the command line.
class BenchOptions
{
public:
    QMap<QString, QString> values;

    int intValue(const QString &key, int fallback) const;
    double realValue(const QString &key, double fallback) const;
    QString text(const QString &key, const QString &fallback = {}) const;
    bool flag(const QString &key) const { return values.contains(key); }
};

struct Benchmark
{
    QString name;
    QString help;
    std::function<void(const BenchOptions &)> run;
    bool inStandardSuite = true;
};

// Median wall-clock seconds of `repeats` runs of `work`; `prepare` runs untimed before each.
double medianSeconds(int repeats, const std::function<void()> &work,
                     const std::function<void()> &prepare = {});

double peakRssMb();

// Prints one measurement as a JSON object on its own line; adds threads and peak_rss_mb.
void report(QJsonObject fields);

// Benchmarks of each subsystem, added to the list in main.
void addInputBenchmarks(QList<Benchmark> &list);
// Back-projection kernels, the ramp filter and one slice end to end.
void addReconBenchmarks(QList<Benchmark> &list);
// The worker pool on a slice range, and writing result data files.
void addPoolBenchmarks(QList<Benchmark> &list);
// The 3D view's renderer.
void addRenderBenchmarks(QList<Benchmark> &list);
// The automatic centre of rotation finder.
void addCorBenchmarks(QList<Benchmark> &list);
// A series shared among the ranks of an MPI job.
void addClusterBenchmarks(QList<Benchmark> &list);
// XANES maps and the registration across energies.
void addXanesBenchmarks(QList<Benchmark> &list);
// A long session of the whole program: the memory of repeated series runs.
void addSoakBenchmarks(QList<Benchmark> &list);
