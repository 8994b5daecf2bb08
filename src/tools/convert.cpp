// varozu-convert: the program's reading and recording without a window.
//
//   varozu-convert [--complete] [--size WxH|N] [--format F] INPUT OUTPUT
//   varozu-convert [options] -o DIR INPUT...
//
// reads a DXF file as one fresh run would (or loads a WMF file), paints it
// onto a client area of the given size exactly as the window's paint does,
// and writes the recording (wmf), the client area (png), the same picture as
// vectors (svg) or as a page of the picture's proportions (pdf). With
// --complete the DXF file is read with the complete reading. OUTPUT "-" is
// standard output; with -o each input becomes DIR/<name>.<format>.
//
// Built twice: as varozu-convert without Qt (VAROZU_PICTURES 0), which hands
// a run that asks for a PNG or PDF picture to varozu-convert-pictures, this
// file built with the raster device (VAROZU_PICTURES 1); see pictures.h.
#include "cad/reading.h"
#include "draw/reading.h"
#include "draw/recording.h"
#include "platform/base/messages.h"
#include "platform/base/whole_file.h"
#include "platform/base/window.h"
#include "platform/gdi/svg.h"
#include "platform/gdi/wmf.h"
#include "tools/pictures.h"
#if VAROZU_PICTURES
#include "platform/raster/pdf.h"
#include "platform/raster/png.h"
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
    "usage: varozu-convert [--complete] [--size WxH|N] [--format wmf|png|svg|pdf] INPUT.dxf|INPUT.wmf OUTPUT|-"
    " | [options] --format F -o DIR INPUT...";
constexpr int kMaxSide = 16384;                        // largest client area side accepted
constexpr long long kProgressThreshold = 20LL << 20;  // inputs larger than this show progress on a terminal

// The records that put ink on a picture; every other one sets a state.
constexpr WORD kDrawingRecords[] = {META_LINETO,  META_ARC,      META_ELLIPSE, META_PIE,     META_RECTANGLE,
                                    META_ROUNDRECT, META_TEXTOUT, META_POLYGON, META_POLYLINE, META_CHORD,
                                    META_EXTTEXTOUT, META_POLYPOLYGON};

// Kinds of input and output, by file-name extension or --format.
enum class Kind {
    Dxf,   // a DXF drawing
    Wmf,   // a Windows metafile
    Png,   // a raster image of the client area
    Svg,   // the client area as vectors
    Pdf,   // the picture as vectors on a page of its proportions
    None,  // anything else
};

Kind kindNamed(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name == "dxf") return Kind::Dxf;
    if (name == "wmf") return Kind::Wmf;
    if (name == "png") return Kind::Png;
    if (name == "svg") return Kind::Svg;
    if (name == "pdf") return Kind::Pdf;
    return Kind::None;
}

Kind kindOf(std::string_view path) {
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos) return Kind::None;
    return kindNamed(std::string(path.substr(dot + 1)));
}

bool isOutputKind(Kind kind) { return kind == Kind::Wmf || kind == Kind::Png || kind == Kind::Svg || kind == Kind::Pdf; }

int usageError(const std::string& why) {
    std::fprintf(stderr, "varozu-convert: %s\n%s\n", why.c_str(), kUsage);
    return 2;
}

int failure(const std::string& file, const std::string& why) {
    std::fprintf(stderr, "varozu-convert: %s: %s\n", file.c_str(), why.c_str());
    return 1;
}

// "WxH", or "N" for N x N; each side 1 to kMaxSide.
std::optional<std::pair<int, int>> parseSize(std::string_view text) {
    int w = 0, h = 0;
    const auto parse = [](std::string_view part, int& out) {
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), out);
        return error == std::errc() && end == part.data() + part.size() && out >= 1 && out <= kMaxSide;
    };
    const auto x = text.find('x');
    if (x == std::string_view::npos) {
        if (!parse(text, w)) return std::nullopt;
        return std::pair{w, w};
    }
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

// What the command line asks for.
struct Options {
    int width = 1000;  // the client area of the paint
    int height = 1000;
    Kind format = Kind::None;          // --format; None: by the output's name
    std::optional<std::string> outputDirectory;  // -o DIR
    std::vector<std::string> files;    // INPUT OUTPUT, or the inputs with -o
    DrawingReader read = DrawDxfFile;  // the reading of a DXF input
};

// One conversion.
struct Request {
    std::string input;
    std::string output;  // "-": standard output
    Kind in = Kind::None;
    Kind out = Kind::None;
};

void printHelp() {
    std::printf("%s\n\nReads a DXF drawing (or loads a metafile) as the Varozu viewer does and writes\n"
                "its recording as a Windows metafile, or what the window shows for a client area\n"
                "of WxH pixels (default 1000x1000) as PNG, SVG or PDF.\n\n"
                "  --complete    read the whole drawing as a CAD viewer shows it: every common\n"
                "                entity, blocks, colours, LF or CR LF lines, extents from what is\n"
                "                drawn, proportions kept (default: the classic reading of LINE and\n"
                "                POLYLINE line-work through the header's extents)\n"
                "  --size WxH    the client area to paint for PNG, SVG and PDF output; N is N x N.\n"
                "                A PDF page has the picture's proportions, fitted into it\n"
                "  --format F    wmf, png, svg or pdf, whatever the output's name ends in\n"
                "  -o DIR        write DIR/<name>.<format> for each INPUT (needs --format); a\n"
                "                failed input is reported and the others are still converted\n"
                "  OUTPUT -      write to standard output (needs --format)\n\n"
                "Exit status: 0 done, 1 an input could not be read or an output written, 2 usage.\n",
                kUsage);
}

// Reads the command line into options. The exit status when nothing is left
// to do (help, version, a usage error); nullopt otherwise.
std::optional<int> parseCommandLine(int argc, char** argv, Options& options) {
    // The value of an option given as "--name VALUE" or "--name=VALUE".
    const auto value = [&](int& i, std::string_view arg, std::string_view name) -> std::optional<std::string_view> {
        if (arg == name) {
            if (i + 1 >= argc) return std::nullopt;
            return std::string_view(argv[++i]);
        }
        return arg.substr(name.size() + 1);
    };
    const auto is = [](std::string_view arg, std::string_view name) {
        return arg == name || (name.starts_with("--") && arg.starts_with(std::string(name) + "="));
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            printHelp();
            return 0;
        }
        if (arg == "--version") {
            std::printf("varozu-convert %s\n", VAROZU_VERSION);
            return 0;
        }
        if (arg == "--complete") {
            options.read = cad::ReadCompleteDxfFile;
        } else if (is(arg, "--size")) {
            const auto text = value(i, arg, "--size");
            if (!text) return usageError("--size needs a value");
            const auto parsed = parseSize(*text);
            if (!parsed) return usageError("bad size '" + std::string(*text) + "' (WxH or N, 1 to 16384 each)");
            std::tie(options.width, options.height) = *parsed;
        } else if (is(arg, "--format")) {
            const auto text = value(i, arg, "--format");
            if (!text) return usageError("--format needs a value");
            options.format = kindNamed(std::string(*text));
            if (!isOutputKind(options.format)) return usageError("bad format '" + std::string(*text) + "' (wmf, png, svg or pdf)");
        } else if (arg == "-o") {
            if (i + 1 >= argc) return usageError("-o needs a directory");
            options.outputDirectory = argv[++i];
        } else if (arg.size() > 1 && arg.starts_with('-')) {
            return usageError("unknown option " + std::string(arg));
        } else {
            options.files.emplace_back(arg);
        }
    }
    if (options.outputDirectory) {
        if (options.files.empty()) return usageError("-o needs at least one input");
        if (options.format == Kind::None) return usageError("-o needs --format");
        return std::nullopt;
    }
    if (options.files.size() != 2) return usageError("expected an input and an output file");
    const std::string& input = options.files[0];
    const std::string& output = options.files[1];
    const Kind in = kindOf(input);
    if (in != Kind::Dxf && in != Kind::Wmf) return usageError("input must end in .dxf or .wmf: " + input);
    if (options.format == Kind::None) {
        if (output == "-") return usageError("output - needs --format");
        if (!isOutputKind(kindOf(output)))
            return usageError("output must end in .wmf, .png, .svg or .pdf, or --format must say: " + output);
    }
    return std::nullopt;
}

// Whether the recording holds a record that draws.
bool drawsSomething(HMETAFILE recording) {
    bool draws = false;
    EnumMetaFileRecords(recording, [&](WORD function, std::span<const WORD>) {
        draws = std::find(std::begin(kDrawingRecords), std::end(kDrawingRecords), function) != std::end(kDrawingRecords);
        return draws ? FALSE : TRUE;
    });
    return draws;
}

// Why the file at path cannot be read as input, or empty; its size in *size.
std::string unreadable(const std::string& path, long long* size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat info {};
    const bool ok = fstat(fd, &info) == 0;
    ::close(fd);
    if (!ok) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    *size = static_cast<long long>(info.st_size);
    return {};
}

// Paints the input onto surface, which is released here, as the window's
// paint does for a client area of width x height: the reading paint for a
// DXF file, the loading paint for a metafile. false when the metafile cannot
// be loaded (errno tells why, 0 for a file that is not a metafile). A DXF
// reading sets *read to what the reader returned: 1 read whole, 0 read in
// part, -1 no drawing at all (below 1 it has said why).
bool paintInput(const Options& options, const Request& request, HDC surface, int width, int height,
                long long inputSize, int* read) {
    FixedWindow window(width, height);
    if (request.in == Kind::Dxf) {
        std::optional<Progress> progress;
        if (isatty(STDERR_FILENO) && inputSize > kProgressThreshold) progress.emplace(request.input, inputSize);
        *read = ReadDrawing(request.input.c_str(), surface, &window, options.read);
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

#if VAROZU_PICTURES
// The page of the current recording's picture: its frame's proportions (a
// square for a picture without a frame) fitted into width x height.
std::pair<int, int> pageSize(int width, int height) {
    RECT frame{};
    if (currentRecording == nullptr || !GetMetaFileFrame(currentRecording, &frame)) frame = {0, 0, 1, 1};
    const double w = std::max(frame.right - frame.left, 1), h = std::max(frame.bottom - frame.top, 1);
    const double fit = std::min(width / w, height / h);
    return {std::max(1, static_cast<int>(std::lround(w * fit))), std::max(1, static_cast<int>(std::lround(h * fit)))};
}
#endif

// Writes bytes to request.output, or to standard output for "-"; an error text, empty on success.
std::string writeBytes(const Request& request, const std::vector<BYTE>& bytes) {
    if (request.output != "-") return WriteWholeFile(request.output.c_str(), bytes) ? std::string() : std::strerror(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::strerror(errno);
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Writes the recording as "Draw to Metafile" does; an error text, empty on success.
std::string writeRecording(const Request& request) {
    if (currentRecording == nullptr) return "no recording to write";
    if (request.output != "-") {
        errno = 0;
        return SaveRecording(request.output.c_str()) ? std::string() : std::strerror(errno);
    }
    // Standard output gets the very bytes a saved file holds.
    char directory[] = "/tmp/varozu-convert.XXXXXX";
    if (mkdtemp(directory) == nullptr) return std::strerror(errno);
    const std::string file = std::string(directory) + "/out.wmf";
    std::string why;
    std::vector<BYTE> bytes;
    if (!SaveRecording(file.c_str()) || !ReadWholeFile(file.c_str(), bytes)) why = std::strerror(errno);
    ::unlink(file.c_str());
    ::rmdir(directory);
    return why.empty() ? writeBytes(request, bytes) : why;
}

// Converts one input. The exit status: 0 done, 1 a failure (said here).
int convert(const Options& options, const Request& request) {
    long long inputSize = 0;
    if (const std::string why = unreadable(request.input, &inputSize); !why.empty()) return failure(request.input, why);
    if (request.in != Kind::Dxf && request.in != Kind::Wmf)
        return failure(request.input, "not a .dxf or .wmf file");
#if VAROZU_PICTURES
    std::optional<PngPicture> png;
#endif
    std::optional<SvgPicture> svg;
    HDC surface = nullptr;
#if VAROZU_PICTURES
    if (request.out == Kind::Png) {
        surface = png.emplace(options.width, options.height).CreateDC();
    } else
#endif
    if (request.out == Kind::Svg) {
        surface = CreateSvgDC(svg.emplace(options.width, options.height));
    } else {
        surface = CreateNullDC();  // the recording only; a page is painted from it below
    }
    int read = 1;
    if (!paintInput(options, request, surface, options.width, options.height, inputSize, &read)) {
        DeleteRecording();
        return failure(request.input, errno != 0 ? std::strerror(errno) : "not a Windows metafile");
    }
    // A file that holds no drawing at all (the reading has said why) gets
    // no output: a blank picture would pass for a result.
    if (read < 0) {
        DeleteRecording();
        return 1;
    }
    if (request.in == Kind::Dxf && read > 0 && currentRecording != nullptr && !drawsSomething(currentRecording))
        std::fprintf(stderr, "varozu-convert: warning: nothing was drawn from %s\n", request.input.c_str());
    // What could be drawn is written even when the reading had a problem.
    std::string why;
    if (request.out == Kind::Wmf) {
        why = writeRecording(request);
#if VAROZU_PICTURES
    } else if (request.out == Kind::Pdf) {
        const auto [width, height] = pageSize(options.width, options.height);
        PdfPicture page(width, height);
        FixedWindow window(width, height);
        const HDC dc = page.CreateDC();
        ReplayRecording(dc, &window);
        DeleteDC(dc);
        const std::vector<BYTE> bytes = page.Encode();
        why = bytes.empty() ? "cannot make the PDF document" : writeBytes(request, bytes);
    } else if (png) {
        const std::vector<BYTE> bytes = png->Encode();
        why = bytes.empty() ? "cannot encode PNG" : writeBytes(request, bytes);
#endif
    } else {
        const std::string document = svg->document();
        why = writeBytes(request, std::vector<BYTE>(document.begin(), document.end()));
    }
    DeleteRecording();
    if (!why.empty()) return failure(request.output == "-" ? "standard output" : request.output, why);
    return read > 0 ? 0 : 1;
}

const char* extension(Kind kind) {
    switch (kind) {
    case Kind::Wmf: return "wmf";
    case Kind::Png: return "png";
    case Kind::Svg: return "svg";
    case Kind::Pdf: return "pdf";
    default: return "";
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const std::optional<int> status = parseCommandLine(argc, argv, options)) return *status;
    if (options.read != DrawDxfFile) {
        // The complete reading's messages name the file; say which program speaks.
        SetMessageBoxHandler([](HWND, const char* text, const char*, UINT) {
            std::fprintf(stderr, "varozu-convert: %s\n", text);
            return 1;
        });
    }
    std::vector<Request> requests;
    if (options.outputDirectory) {
        for (const std::string& input : options.files) {
            const std::string name = std::filesystem::path(input).stem().string();
            requests.push_back({input, (std::filesystem::path(*options.outputDirectory) / name).string() + "." +
                                           extension(options.format),
                                kindOf(input), options.format});
        }
    } else {
        const std::string& output = options.files[1];
        requests.push_back({options.files[0], output, kindOf(options.files[0]),
                            options.format != Kind::None ? options.format : kindOf(output)});
    }
    const bool pictures = std::any_of(requests.begin(), requests.end(),
                                      [](const Request& r) { return r.out == Kind::Png || r.out == Kind::Pdf; });
#if VAROZU_PICTURES
    // Text on a PNG or PDF picture needs fonts.
    std::optional<OffscreenFonts> fonts;
    if (pictures) fonts.emplace(argc, argv, "varozu-convert");
#else
    if (pictures) return RunPicturesProgram(argv);
#endif
    int status = 0;
    for (const Request& request : requests) status = std::max(status, convert(options, request));
    return status;
}
