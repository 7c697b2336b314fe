#include "render/render.h"

#include "base/files.h"
#include "base/gccquirks.h"
#include "base/replacefile.h"
#include "base/version.h"
#include "colour/palette.h"
#include "options/display.h"
#include "options/screenimage.h"
#include "options/settings.h"
#include "render/inputfiles.h"
#include "render/reasons.h"
#include "render/renderargs.h"
#include "render/rendersession.h"
#include "input/terminal.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* ProgramName = "kestrix64-render";

// What went wrong: the exit status and the line for standard error.
struct TFailure {
    int status;
    std::string message;
};

std::optional<TFailure> WriteStdout(const TRenderStdio& io, const std::string& text)
{
    if (WriteFully(io.out, text.data(), text.size()))
        return std::nullopt;
    return TFailure{RenderIoFailed, "cannot write standard output: " + SystemReason(errno)};
}

int Report(const TRenderStdio& io, const TFailure& failure)
{
    KESTRIX_GCC_STRING_COPY_BEGIN // GCC 12 false positive, see base/gccquirks.h
    const std::string line = std::string(ProgramName) + ": " + failure.message + "\n";
    KESTRIX_GCC_STRING_COPY_END
    WriteFully(io.err, line.data(), line.size());
    return failure.status;
}

// Standard error carries the one line that says what failed. Qt's notes,
// such as that XDG_RUNTIME_DIR is not set (usual on build servers), are not
// the command's business; its critical and fatal messages still show.
void QtCriticalOnly(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

// Fonts and painting need a Qt application, and its platform must never
// want a display. Qt is given only the program name: it would take options
// it knows (such as -platform) out of the command line. The application
// lives until the process ends.
void StartOffscreenApplication()
{
    if (QCoreApplication::instance())
        return;
    qInstallMessageHandler(QtCriticalOnly);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kestrix64-render";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// Why a file that its reader refused cannot be used: the system's reason
// when it cannot be opened, else what the reader needed (`wanted`).
std::string RefusedFileReason(const std::string& path, const char* wanted)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return SystemReason(errno);
    if (!S_ISREG(st.st_mode))
        return NotRegularReason(st);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return SystemReason(errno);
    ::close(fd);
    return wanted;
}

// Replaces the look's palette with a palette file's (as the palette file
// beside the program replaces the settings file's in the window).
std::optional<TFailure> LoadPalette(const std::string& path, uint32_t (&palette)[16])
{
    if (path.empty() || ReadPaletteFile(path, palette))
        return std::nullopt;
    return TFailure{RenderIoFailed, "cannot use palette file " + Quoted(path) + ": " +
                             RefusedFileReason(path, "not a palette file (16 colour values, one a line)")};
}

// The screen font, palette and colour options of a settings file, read by
// the window's own loader. A damaged file is refused rather than used in
// part: the picture would not be the window's.
std::optional<TFailure> LoadSettingsLook(const std::string& path, TRenderLook& look)
{
    if (path.empty())
        return std::nullopt;
    TSettings settings;
    settings.ScreenFont = look.font;
    if (!LoadSettingsFile(path, settings))
        return TFailure{RenderIoFailed, "cannot use settings file " + Quoted(path) + ": " +
                                RefusedFileReason(path, "not a complete Kestrix64 settings file (24 lines, the first \"v4b\")")};
    look.font = settings.ScreenFont;
    const TColours& colours = settings.Colours;
    std::copy(std::begin(colours.Palette), std::end(colours.Palette), look.palette);
    look.fontColour = colours.FontColourChoice;
    look.dimming = colours.DimChoice;
    return std::nullopt;
}

static_assert(MaxRenderFontPoints == MaxSettingsFontPoints);

// --font-size in points, converted as the settings file's size is.
std::optional<TFailure> ChooseFontSize(int points, QFont& font)
{
    if (points == 0)
        return std::nullopt;
    ApplySettingsFontSize(font, points);
    uint32_t width = 0;
    uint32_t height = 0;
    MeasureCell(font, width, height);
    // The same limit as the window's font dialog.
    if (width >= uint32_t(MinCellWidth))
        return std::nullopt;
    return TFailure{RenderUsageError, "--font-size " + std::to_string(points) + ": its cells are " +
                                          std::to_string(width) + " pixels wide, the screen needs at least " +
                                          std::to_string(MinCellWidth)};
}

TFailure WriteFailure(const std::string& path, const std::string& reason)
{
    return TFailure{RenderIoFailed, "cannot write " + Quoted(path) + ": " + reason};
}

// One output file, written completely or not at all.
struct TOutput {
    std::string path;
    TReplacementFile file;

    TFailure Failure() const { return WriteFailure(path, SystemReason(file.Errno())); }
};

// The output files, created before any input is read so that a folder that
// is missing or takes no file is reported at once.
struct TOutputs {
    TOutput png;
    TOutput replies;
    std::string pendingReplies;
};

// Something other than a regular file at the path (a folder, a device, a
// FIFO) is not replaced: that would not write into it.
std::optional<TFailure> OpenOutput(const std::string& path, TOutput& out)
{
    out.path = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return WriteFailure(path, NotRegularReason(st));
    if (!out.file.Open(path))
        return out.Failure();
    return std::nullopt;
}

std::optional<TFailure> OpenOutputs(const TRenderOptions& options, TOutputs& out)
{
    std::optional<TFailure> failure;
    if (!options.png.empty())
        failure = OpenOutput(options.png, out.png);
    if (!failure && !options.replies.empty())
        failure = OpenOutput(options.replies, out.replies);
    return failure;
}

// Answers go to the file block by block, so they never pile up in memory.
bool FlushReplies(TOutputs& out)
{
    const bool ok = out.replies.file.Write(out.pendingReplies.data(), out.pendingReplies.size());
    out.pendingReplies.clear();
    return ok;
}

std::optional<TFailure> Receive(Terminal& t, const TRenderOptions& options, const TRenderStdio& io, TOutputs& out)
{
    std::string* replies = out.replies.file.IsOpen() ? &out.pendingReplies : nullptr;
    bool repliesWritten = true;
    std::string error;
    const bool read = ReadInputs(options.inputs, io.in, [&](const uint8_t* data, size_t size) {
        ReceiveBytes(t, data, size, replies);
        if (replies && repliesWritten)
            repliesWritten = FlushReplies(out);
    }, error);
    if (!read)
        return TFailure{RenderIoFailed, error};
    if (!repliesWritten)
        return out.replies.Failure();
    return std::nullopt;
}

QByteArray EncodePng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::optional<TFailure> CommitFiles(const Terminal& t, TOutputs& out)
{
    if (out.replies.file.IsOpen() && !out.replies.file.Commit())
        return out.replies.Failure();
    if (!out.png.file.IsOpen())
        return std::nullopt;
    const QByteArray png = EncodePng(ScreenImage(t));
    if (!out.png.file.Write(png.constData(), size_t(png.size())) || !out.png.file.Commit())
        return out.png.Failure();
    return std::nullopt;
}

std::optional<TFailure> PrintScreen(const Terminal& t, const TRenderOptions& options, const TRenderStdio& io)
{
    std::string text;
    if (options.text)
        text += ScreenTextLines(t);
    if (options.cursor)
        text += CursorLine(t);
    return WriteStdout(io, text);
}

std::optional<TFailure> Render(const TRenderOptions& options, const TRenderStdio& io)
{
    TRenderLook look = DesignLook();
    TOutputs out;
    std::optional<TFailure> failure = LoadSettingsLook(options.settings, look);
    if (!failure)
        failure = LoadPalette(options.palette, look.palette);
    if (!failure)
        failure = ChooseFontSize(options.fontPoints, look.font);
    if (!failure)
        failure = OpenOutputs(options, out);
    if (failure)
        return failure;
    // The renderer's own terminal, for this one run.
    const auto terminal = std::make_unique<Terminal>();
    Terminal& t = *terminal;
    StartRenderTerminal(t, look);
    t.console.enabled = options.linuxConsole;
    failure = Receive(t, options, io, out);
    if (!failure)
        failure = CommitFiles(t, out);
    if (!failure)
        failure = PrintScreen(t, options, io);
    return failure;
}
}

int RunRender(const std::vector<std::string>& args, const TRenderStdio& io)
{
    const TParsedArgs parsed = ParseRenderArgs(args);
    if (!parsed.error.empty())
        return Report(io, {RenderUsageError, parsed.error + " (see --help)"});
    std::optional<TFailure> failure;
    if (parsed.options.version) {
        failure = WriteStdout(io, VersionLine(ProgramName) + "\n");
    } else if (parsed.options.help) {
        failure = WriteStdout(io, RenderUsage());
    } else {
        StartOffscreenApplication();
        failure = Render(parsed.options, io);
    }
    return failure ? Report(io, *failure) : RenderDone;
}
