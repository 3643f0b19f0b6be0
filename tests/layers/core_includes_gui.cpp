// Compiled as a file of the core library: a GUI header must not be found.
#include "panels/procctrl.h"

int layerProbe()
{
    return 0;
}
