// zorvik-bench: measures the core on generated data. Each measurement is one JSON line.
#include "benchutil.h"

#include <QCoreApplication>

#include <cstdio>

static void usage(const QList<Benchmark> &list)
{
    std::printf("Usage: zorvik-bench NAME [--option value ...]\n"
                "       zorvik-bench all        the standard suite\n\nBenchmarks:\n");
    for (const Benchmark &b : list)
        std::printf("  %-12s %s\n", qPrintable(b.name), qPrintable(b.help));
}

int main(int argc, char *argv[])
{
    // The core alone, as a run without a window: no platform plugin.
    QCoreApplication app(argc, argv);
    QList<Benchmark> list;
    // This order is the order "all" runs them in and the order usage lists them in.
    addInputBenchmarks(list);
    addReconBenchmarks(list);
    addPoolBenchmarks(list);
    addRenderBenchmarks(list);
    addCorBenchmarks(list);
    addSoakBenchmarks(list);
    addClusterBenchmarks(list);
    addXanesBenchmarks(list);

    const QStringList args = app.arguments();
    if (args.size() < 2 || args.at(1) == QLatin1String("--help")
        || args.at(1) == QLatin1String("-h")) {
        usage(list);
        // Giving no name at all is an error and exits with 2; asking for help exits with 0.
        return args.size() < 2 ? 2 : 0;
    }
    BenchOptions options;
    for (int i = 2; i < args.size(); ++i) {
        if (!args.at(i).startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "zorvik-bench: unexpected argument %s\n", qPrintable(args.at(i)));
            return 2;
        }
        // The next argument is this key's value unless it also starts with "--". So "--rounds 3
        // --flag" gives rounds 3 and flag with an empty value, and a value that itself begins with
        // "--" cannot be passed.
        const bool hasValue =
            i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1String("--"));
        const QString key = args.at(i).mid(2);
        // A repeated key keeps its last value.
        options.values.insert(key, hasValue ? args.at(i + 1) : QString());
        if (hasValue)
            ++i;
    }

    const QString name = args.at(1);
    bool found = false;
    for (const Benchmark &b : list) {
        // Every matching benchmark runs with the same options. "all" skips those outside the
        // standard suite, such as soak.
        if (b.name == name || (name == QLatin1String("all") && b.inStandardSuite)) {
            b.run(options);
            found = true;
        }
    }
    if (!found) {
        std::fprintf(stderr, "zorvik-bench: no benchmark named %s\n", qPrintable(name));
        usage(list);
        return 2;
    }
    return 0;
}
