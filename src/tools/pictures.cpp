// Handing a run to the picture converter. See pictures.h.
#include "tools/pictures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

constexpr const char* kProgram = "varozu-convert-pictures";

}  // namespace

int RunPicturesProgram(char** argv) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "varozu-convert: cannot find %s: %s\n", kProgram, error.message().c_str());
        return 1;
    }
    // Beside this program in a build tree, in its installed folder otherwise.
    const std::filesystem::path folder = self.parent_path();
    int why = 0;
    for (const std::filesystem::path& place :
         {folder / kProgram, (folder / VAROZU_PICTURES_PROGRAM_DIR / kProgram).lexically_normal()}) {
        ::execv(place.c_str(), argv);
        if (why == 0 || errno != ENOENT) why = errno;  // the first place's reason, unless a later one says more
    }
    std::fprintf(stderr, "varozu-convert: PNG and PDF pictures need %s, which cannot be started: %s\n", kProgram,
                 std::strerror(why));
    return 1;
}
