// The viewer's command line. See shell.h.
#include "app/shell.h"
#include "cad/reading.h"
#include "dialogs/file_dialogs.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// Shared by the help text and every error message, so all of them show the same usage line.
constexpr const char* kUsage = "usage: varozu [--complete] [FILE.dxf|FILE.wmf]";

// Whether path ends in .ext, in any case.
bool endsIn(std::string_view path, std::string_view ext) {
    // Compares from the end and lowers only the path's characters, so ext must be given in lower
    // case: "PLAN.DXF" matches ".dxf". The strict size test rejects a bare ".dxf".
    return path.size() > ext.size() &&
           std::equal(ext.rbegin(), ext.rend(), path.rbegin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

// Returns an exit code when the program should stop now, or nullopt to start the viewer with or
// without a file. Arguments are taken in order, so --help or --version exits with 0 before any
// later argument is checked.
std::optional<int> ReadCommandLine(int argc, char** argv) {
    std::optional<std::string> file;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s\n\nViews an ASCII DXF drawing and saves it as a Windows metafile. A FILE given is\n"
                        "read at once, as if chosen in \"Read DXF...\" (or \"Read Metafile...\" for .wmf).\n\n"
                        "  --complete   read drawings as a CAD viewer shows them: every common entity,\n"
                        "               blocks, colours, text, proportions kept (default: the classic\n"
                        "               reading of LINE and POLYLINE line-work)\n",
                        kUsage);
            return 0;
        }
        if (arg == "--version") {
            std::printf("varozu %s\n", VAROZU_VERSION);
            return 0;
        }
        // Replaces the DXF reader for the whole run, wherever the option appears on the line.
        if (arg == "--complete") {
            ReadDxfDrawing = cad::ReadCompleteDxfFile;
        } else if (arg.size() > 1 && arg.starts_with('-')) {
            std::fprintf(stderr, "varozu: unknown option %s (%s)\n", argv[i], kUsage);
            return 2;
        } else if (file) {
            std::fprintf(stderr, "varozu: one file at a time (%s)\n", kUsage);
            return 2;
        } else {
            file = std::string(arg);
        }
    }
    // Without a file nothing is set, and the viewer starts with no drawing.
    if (!file) return std::nullopt;
    const bool metafile = endsIn(*file, ".wmf");
    if (!metafile && !endsIn(*file, ".dxf")) {
        std::fprintf(stderr, "varozu: %s: not a .dxf or .wmf file (%s)\n", file->c_str(), kUsage);
        return 2;
    }
    // As the file dialog leaves it: the file's directory is the current one,
    // where the dialogs start, and the name is that directory's path, "/" and the name.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(*file, error);
    const std::string name = path.filename().string();
    // Changes the process's working directory, where the dialogs start.
    std::filesystem::current_path(path.parent_path(), error);
    if (error) {
        std::fprintf(stderr, "varozu: %s: %s\n", file->c_str(), error.message().c_str());
        return 1;
    }
    const std::string chosen = std::filesystem::current_path(error).string() + "/" + name;
    // The buffer needs room for the terminating zero, so a name exactly kPathBufferSize long is
    // refused.
    if (error || chosen.size() >= kPathBufferSize) {
        std::fprintf(stderr, "varozu: %s: %s\n", file->c_str(), error ? error.message().c_str() : "name too long");
        return 1;
    }
    lstrcpy(metafile ? metafileInName : dxfFileName, chosen.c_str());
    // This state and haveDrawing are what a choice in "Read DXF..." or "Read Metafile..." leaves,
    // so the window reads the file at its first paint.
    DisplayState = metafile ? STATE_LOAD_METAFILE : STATE_READ_DXF;
    haveDrawing = 1;
    return std::nullopt;
}
