// varozu: the viewer. Starts the windowing services and runs WinMain as the
// only instance of this run; command-line arguments are not read.
#include "app/resources.h"
#include "app/shell.h"

int main(int argc, char** argv) {
    UserPlatform platform(argc, argv);
    Instance instance{&VarozuResources};
    return WinMain(&instance, nullptr, "", SW_SHOWNORMAL);
}
