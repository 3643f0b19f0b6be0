// zorvik-h5check FILE: reads the parts of an HDF5 scan that a load goes through, so that the
// program can refuse a file on which the HDF5 library crashes without crashing itself. Exit
// status 0: readable; 3: refused by a check; 2: wrong use; anything else (a signal): a crash.
#include "io/h5scan.h"

#include <QFile>

#include <cstdio>
#include <cstring>

#include <unistd.h>

int main(int argc, char *argv[])
{
    // "zorvik-h5check -- FILE", or "zorvik-h5check FILE".
    const int first = argc > 1 && std::strcmp(argv[1], "--") == 0 ? 2 : 1;
    if (argc != first + 1) {
        std::fputs("usage: zorvik-h5check [--] FILE\n", stderr);
        return 2;
    }
    // Ended at once: what the library leaves open is nobody's concern, and a leak report of a
    // sanitizer build must not turn a readable file into a refused one.
    std::fflush(stderr);
    _exit(H5Scan::checkHere(QFile::decodeName(argv[first])));
}
