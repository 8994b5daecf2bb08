// varozu: the viewer. Starts the windowing services and runs WinMain as the
// only instance of this run. `--complete` makes "Read DXF..." use the
// complete reading instead of the classic one; WinMain itself reads no
// command line.
#include "app/resources.h"
#include "app/shell.h"
#include "cad/reading.h"

#include <string_view>

int main(int argc, char** argv) {
    UserPlatform platform(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--complete") ReadDxfDrawing = cad::ReadCompleteDxfFile;
    Instance instance{&VarozuResources};
    return WinMain(&instance, nullptr, "", SW_SHOWNORMAL);
}
