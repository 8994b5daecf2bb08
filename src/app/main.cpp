// varozu: the viewer. Reads its command line (see ReadCommandLine), starts
// the windowing services and runs WinMain as the only instance of this
// run; WinMain itself reads no command line.
#include "app/resources.h"
#include "app/shell.h"

int main(int argc, char** argv) {
    if (const std::optional<int> status = ReadCommandLine(argc, argv)) return *status;
    UserPlatform platform(argc, argv);
    Instance instance{&VarozuResources};
    return WinMain(&instance, nullptr, "", SW_SHOWNORMAL);
}
