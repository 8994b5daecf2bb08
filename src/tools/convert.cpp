// varozu-convert: the program's reading and recording without a window.
// `varozu-convert INPUT OUTPUT [--size WxH]` reads a DXF file as one fresh
// run would (or loads a WMF file), paints it onto a client area of the given
// size exactly as the window's paint does, and writes the recording (.wmf),
// the client area (.png) or the same picture as vectors (.svg).
#include "draw/recording.h"
#include "dxf/interpreter.h"
#include "platform/base/messages.h"
#include "platform/raster/raster.h"
#include "platform/gdi/svg.h"
#include "platform/base/window.h"

#include <QGuiApplication>
#include <QImage>
#include <QBuffer>
#include <QSaveFile>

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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kUsage = "usage: varozu-convert INPUT.dxf|INPUT.wmf OUTPUT.wmf|OUTPUT.png|OUTPUT.svg [--size WxH]";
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

// Writes bytes to path atomically; returns an error text, empty on success.
std::string saveFile(const std::string& path, const QByteArray& bytes) {
    QSaveFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString().toStdString();
    return {};
}

// The surface of the conversion's paint, and what it writes out at the end.
class Output {
public:
    Output(Kind kind, int w, int h) : kind_(kind), svg_(w, h) {
        if (kind == Kind::Png) {
            image_ = QImage(w, h, QImage::Format_RGB32);
            image_.fill(Qt::white);  // the erased client area
        }
    }

    HDC beginPaint() {
        if (kind_ == Kind::Png) return CreateRasterDC(image_, {});
        if (kind_ == Kind::Svg) return CreateSvgDC(svg_);
        return CreateNullDC();  // only the recording is wanted: keep no pixels
    }

    // Writes the result; an error text, empty on success.
    std::string write(const std::string& path) {
        if (kind_ == Kind::Wmf) {
            errno = 0;
            if (SaveRecording(path.c_str())) return {};
            return currentRecording == nullptr ? "no recording to write" : std::strerror(errno);
        }
        QByteArray bytes;
        if (kind_ == Kind::Svg) {
            const std::string document = svg_.document();
            bytes = QByteArray(document.data(), static_cast<qsizetype>(document.size()));
        } else {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (!image_.save(&buffer, "PNG")) return "cannot encode PNG";
        }
        return saveFile(path, bytes);
    }

private:
    Kind kind_;
    QImage image_;
    SvgPicture svg_;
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

// Qt's own chatter (missing runtime directories, font fallbacks) is not an
// error of the conversion; only its critical messages reach standard error.
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "varozu-convert: %s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    std::pair<int, int> size{1000, 1000};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s\n\nReads a DXF drawing (or loads a metafile) as the Varozu viewer does and writes\n"
                        "its recording as a Windows metafile, or what the window shows for a client area\n"
                        "of WxH pixels (default 1000x1000) as PNG or SVG.\n",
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
            size = *parsed;
            continue;
        }
        if (arg.starts_with("--")) return usageError("unknown option " + std::string(arg));
        files.emplace_back(arg);
    }
    if (files.size() != 2) return usageError("expected an input and an output file");
    const std::string& input = files[0];
    const std::string& output = files[1];
    const Kind in = kindOf(input), out = kindOf(output);
    if (in != Kind::Dxf && in != Kind::Wmf) return usageError("input must end in .dxf or .wmf: " + input);
    if (out != Kind::Wmf && out != Kind::Png && out != Kind::Svg)
        return usageError("output must end in .wmf, .png or .svg: " + output);

    long long inputSize = 0;
    if (const std::string why = unreadable(input, inputSize); !why.empty()) return failure(input, why);

    // Text on a PNG needs Qt's fonts, hence an application (without a display).
    std::unique_ptr<QGuiApplication> app;
    if (out == Kind::Png) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        qInstallMessageHandler(quietQtMessages);
        app = std::make_unique<QGuiApplication>(argc, argv);
    }

    FixedWindow window(size.first, size.second);
    mainWindow = &window;
    Output result(out, size.first, size.second);
    if (in == Kind::Dxf) {
        // The reading paint, in the window's order.
        std::optional<Progress> progress;
        if (isatty(STDERR_FILENO) && inputSize > kProgressThreshold) progress.emplace(input, inputSize);
        BeginRecording();
        DrawingTargets.displaySurface = result.beginPaint();
        SetUpLogicalSquare(DrawingTargets.displaySurface, &window);
        HPEN pen = SelectDrawingPen(DrawingTargets.displaySurface);
        DrawDxfFile(input.c_str());
        DeleteDC(DrawingTargets.displaySurface);
        EndRecording();
        DeleteDrawingPen(pen);
    } else {
        // The loading paint.
        DrawingTargets.displaySurface = result.beginPaint();
        errno = 0;
        LoadRecording(input.c_str());
        const int error = errno;
        if (currentRecording == nullptr) {
            DeleteDC(DrawingTargets.displaySurface);
            return failure(input, error != 0 ? std::strerror(error) : "not a Windows metafile");
        }
        ReplayRecording(DrawingTargets.displaySurface, &window);
        DeleteDC(DrawingTargets.displaySurface);
    }
    const std::string why = result.write(output);
    DeleteRecording();
    if (!why.empty()) return failure(output, why);
    return 0;
}
