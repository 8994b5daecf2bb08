// varozu-convert: the program's reading and recording without a window.
// `varozu-convert [--complete] INPUT OUTPUT [--size WxH]` reads a DXF file as
// one fresh run would (or loads a WMF file), paints it onto a client area of
// the given size exactly as the window's paint does, and writes the
// recording (.wmf), the client area (.png) or the same picture as vectors
// (.svg). With --complete the DXF file is read with the complete reading.
#include "cad/reading.h"
#include "draw/reading.h"
#include "draw/recording.h"
#include "platform/base/messages.h"
#include "platform/base/whole_file.h"
#include "platform/base/window.h"
#include "platform/gdi/svg.h"
#include "platform/raster/png.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kUsage =
    "usage: varozu-convert [--complete] INPUT.dxf|INPUT.wmf OUTPUT.wmf|OUTPUT.png|OUTPUT.svg [--size WxH]";
constexpr int kMaxSide = 16384;                        // largest client area side accepted
constexpr long long kProgressThreshold = 20LL << 20;  // inputs larger than this show progress on a terminal

// Kinds of input and output, by file-name extension.
enum class Kind {
    Dxf,   // a DXF drawing
    Wmf,   // a Windows metafile
    Png,   // a raster image of the client area
    Svg,   // the client area as vectors
    None,  // anything else
};

Kind kindOf(std::string_view path) {
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos) return Kind::None;
    std::string ext(path.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "dxf") return Kind::Dxf;
    if (ext == "wmf") return Kind::Wmf;
    if (ext == "png") return Kind::Png;
    if (ext == "svg") return Kind::Svg;
    return Kind::None;
}

int usageError(const std::string& why) {
    std::fprintf(stderr, "varozu-convert: %s\n%s\n", why.c_str(), kUsage);
    return 2;
}

int failure(const std::string& file, const std::string& why) {
    std::fprintf(stderr, "varozu-convert: %s: %s\n", file.c_str(), why.c_str());
    return 1;
}

std::optional<std::pair<int, int>> parseSize(std::string_view text) {
    const auto x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    int w = 0, h = 0;
    const auto parse = [](std::string_view part, int& out) {
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), out);
        return error == std::errc() && end == part.data() + part.size() && out >= 1 && out <= kMaxSide;
    };
    if (!parse(text.substr(0, x), w) || !parse(text.substr(x + 1), h)) return std::nullopt;
    return std::pair{w, h};
}

// Bytes this process has read from files so far, as the kernel counts them.
long long bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// A progress line on the terminal while a large DXF file is read. It hooks
// the interpreter's yield, which comes before every group pair.
class Progress {
public:
    Progress(const std::string& file, long long size) : file_(file), size_(size) {
        SetPeekMessageHandler([this](MSG*, HWND, UINT, UINT, UINT) {
            // The first yield starts the drawing pass, which reads the file from its start.
            if (calls_++ == 0) baseline_ = bytesRead();
            if ((calls_ & 0xFFFF) == 0) update();
            return FALSE;
        });
    }
    ~Progress() {
        SetPeekMessageHandler({});
        if (shown_) std::fprintf(stderr, "\r\033[K");
    }

private:
    void update() {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(200)) return;
        last_ = now;
        const long long read = std::clamp(bytesRead() - baseline_, 0LL, size_);
        std::fprintf(stderr, "\r\033[Kvarozu-convert: reading %s: %lld%% (%lld of %lld MiB)", file_.c_str(),
                     read * 100 / size_, read >> 20, size_ >> 20);
        shown_ = true;
    }

    std::string file_;
    long long size_;
    long long baseline_ = 0;  // bytes read before the drawing pass began
    unsigned long calls_ = 0;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// Why path cannot be read as input, or empty.
std::string unreadable(const std::string& path, long long& size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat info {};
    const bool ok = fstat(fd, &info) == 0;
    ::close(fd);
    if (!ok) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    size = static_cast<long long>(info.st_size);
    return {};
}

// What the command line asks for.
struct Request {
    std::string input;
    std::string output;
    Kind in = Kind::None;
    Kind out = Kind::None;
    int width = 1000;  // the client area of the paint
    int height = 1000;
    DrawingReader read = DrawDxfFile;  // the reading of a DXF input
};

// Reads the command line into request. The exit status when nothing is left
// to do (help, version, a usage error); nullopt otherwise.
std::optional<int> parseCommandLine(int argc, char** argv, Request& request) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s\n\nReads a DXF drawing (or loads a metafile) as the Varozu viewer does and writes\n"
                        "its recording as a Windows metafile, or what the window shows for a client area\n"
                        "of WxH pixels (default 1000x1000) as PNG or SVG.\n\n"
                        "  --complete   read the whole drawing as a CAD viewer shows it: every common\n"
                        "               entity, blocks, colours, LF or CR LF lines, extents from what is\n"
                        "               drawn, proportions kept (default: the classic reading of LINE and\n"
                        "               POLYLINE line-work through the header's extents)\n"
                        "  --size WxH   the client area to paint for PNG and SVG output\n",
                        kUsage);
            return 0;
        }
        if (arg == "--version") {
            std::printf("varozu-convert %s\n", VAROZU_VERSION);
            return 0;
        }
        if (arg == "--size" || arg.starts_with("--size=")) {
            std::string_view value;
            if (arg == "--size") {
                if (++i >= argc) return usageError("--size needs a value");
                value = argv[i];
            } else {
                value = arg.substr(7);
            }
            const auto parsed = parseSize(value);
            if (!parsed) return usageError("bad size '" + std::string(value) + "' (WxH, 1 to 16384 each)");
            std::tie(request.width, request.height) = *parsed;
            continue;
        }
        if (arg == "--complete") {
            request.read = cad::ReadCompleteDxfFile;
            continue;
        }
        if (arg.starts_with("--")) return usageError("unknown option " + std::string(arg));
        files.emplace_back(arg);
    }
    if (files.size() != 2) return usageError("expected an input and an output file");
    request.input = files[0];
    request.output = files[1];
    request.in = kindOf(request.input);
    request.out = kindOf(request.output);
    if (request.in != Kind::Dxf && request.in != Kind::Wmf)
        return usageError("input must end in .dxf or .wmf: " + request.input);
    if (request.out != Kind::Wmf && request.out != Kind::Png && request.out != Kind::Svg)
        return usageError("output must end in .wmf, .png or .svg: " + request.output);
    return std::nullopt;
}

// Paints the input onto surface, which is released here, as the window's
// paint does: the reading paint for a DXF file, the loading paint for a
// metafile. false when the metafile cannot be loaded (errno tells why, 0 for
// a file that is not a metafile). A DXF reading that reports a problem (it
// has said what) sets *readProblem.
bool paintInput(const Request& request, HDC surface, long long inputSize, bool* readProblem) {
    FixedWindow window(request.width, request.height);
    if (request.in == Kind::Dxf) {
        std::optional<Progress> progress;
        if (isatty(STDERR_FILENO) && inputSize > kProgressThreshold) progress.emplace(request.input, inputSize);
        *readProblem = ReadDrawing(request.input.c_str(), surface, &window, request.read) == 0;
        return true;
    }
    errno = 0;
    LoadRecording(request.input.c_str());
    const bool loaded = currentRecording != nullptr;
    const int error = errno;
    if (loaded) ReplayRecording(surface, &window);
    DeleteDC(surface);
    errno = error;
    return loaded;
}

// Writes the recording (.wmf) or the painted picture; an error text, empty on success.
std::string writeOutput(const Request& request, const PngPicture* png, const SvgPicture& svg) {
    errno = 0;
    if (request.out == Kind::Wmf) {
        if (SaveRecording(request.output.c_str())) return {};
        return currentRecording == nullptr ? "no recording to write" : std::strerror(errno);
    }
    std::vector<BYTE> bytes;
    if (png != nullptr) {
        bytes = png->Encode();
        if (bytes.empty()) return "cannot encode PNG";
    } else {
        const std::string document = svg.document();
        bytes.assign(document.begin(), document.end());
    }
    if (!WriteWholeFile(request.output.c_str(), bytes)) return std::strerror(errno);
    return {};
}

// Paints the input for the output and writes it. The exit status.
int convert(const Request& request, long long inputSize) {
    std::optional<PngPicture> png;
    SvgPicture svg(request.width, request.height);
    HDC surface = nullptr;
    if (request.out == Kind::Png) {
        surface = png.emplace(request.width, request.height).CreateDC();
    } else if (request.out == Kind::Svg) {
        surface = CreateSvgDC(svg);
    } else {
        surface = CreateNullDC();  // only the recording is wanted: keep no pixels
    }
    bool readProblem = false;
    if (!paintInput(request, surface, inputSize, &readProblem))
        return failure(request.input, errno != 0 ? std::strerror(errno) : "not a Windows metafile");
    // What could be drawn is written even when the reading had a problem.
    const std::string why = writeOutput(request, png ? &*png : nullptr, svg);
    DeleteRecording();
    if (!why.empty()) return failure(request.output, why);
    return readProblem ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Request request;
    if (const std::optional<int> status = parseCommandLine(argc, argv, request)) return *status;
    long long inputSize = 0;
    if (const std::string why = unreadable(request.input, inputSize); !why.empty()) return failure(request.input, why);
    if (request.read != DrawDxfFile) {
        // The complete reading's messages name the file; say which program speaks.
        SetMessageBoxHandler([](HWND, const char* text, const char*, UINT) {
            std::fprintf(stderr, "varozu-convert: %s\n", text);
            return 1;
        });
    }
    std::optional<OffscreenFonts> fonts;  // text on a PNG needs fonts
    if (request.out == Kind::Png) fonts.emplace(argc, argv, "varozu-convert");
    return convert(request, inputSize);
}

