#include "app/screenshot.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/dated_name.h"
#include "app/draw.h"

namespace {

// Where libpng's output goes, and the system's reason when a write failed.
struct PngSink {
    int fd;
    int write_errno;
    char* reason;  // room for 128 characters
};

// libpng reports a failure by calling this, which must not return: the
// message is kept for the caller and control goes back to the setjmp. A
// failed write is named by the system's reason, not libpng's "Write Error".
void on_png_error(png_structp png, png_const_charp message)
{
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::snprintf(sink->reason, 128, "%s",
                  sink->write_errno != 0 ? std::strerror(sink->write_errno) : message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void on_png_write(png_structp png, png_bytep data, png_size_t size)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    while (size > 0) {
        const ssize_t n = ::write(sink->fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            sink->write_errno = n < 0 ? errno : EIO;
            png_error(png, "write failed");
        }
        data += n;
        size -= static_cast<png_size_t>(n);
    }
}

// Nothing is buffered between libpng and the file.
void on_png_flush(png_structp) {}

// Everything between setjmp and a longjmp here is plain data, so nothing
// with a destructor is skipped.
bool encode_png(PngSink& sink, const unsigned char* rgb, int w, int h)
{
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error, on_png_warning);
    if (png == nullptr) {
        std::snprintf(sink.reason, 128, "libpng could not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        std::snprintf(sink.reason, 128, "libpng could not start");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, on_png_write, on_png_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(w) * 3;
    // GL's first row is the bottom one; PNG's the top.
    for (int r = h - 1; r >= 0; --r) png_write_row(png, rgb + static_cast<std::size_t>(r) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string screenshot_name(const std::tm& local, int attempt)
{
    return dated_name(local, attempt, ".png");
}

bool write_png(const std::string& path, const unsigned char* rgb, int w, int h,
               std::string& error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    char reason[128] = "";
    PngSink sink{fd, 0, reason};
    bool ok = encode_png(sink, rgb, w, h);
    if (!ok) error = reason;
    if (::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    // A file cut short is no picture: nothing is left of a failed write.
    if (!ok) ::unlink(path.c_str());
    return ok;
}

bool screenshot_action(int w, int h, std::ostream& out, std::ostream& err)
{
    if (w <= 0 || h <= 0) {
        err << "Could not save a screenshot: the window has no area" << std::endl;
        return false;
    }
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    // Errors left from before are not this read's.
    for (int k = 0; k < 16 && glGetError() != GL_NO_ERROR; ++k) {
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    if (glGetError() != GL_NO_ERROR) {
        err << "Could not save a screenshot: the window's pixels could not be read" << std::endl;
        return false;
    }

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string path;
    std::string error;
    // A shot taken within the same second as an earlier one gets a suffix.
    for (int attempt = 1; attempt <= 99; ++attempt) {
        path = screenshot_name(local, attempt);
        if (write_png(path, rgb.data(), w, h, error)) {
            out << "Saved screenshot " << path << ": " << w << " x " << h << " pixels" << std::endl;
            return true;
        }
        if (error != std::strerror(EEXIST)) break;
    }
    err << "Could not save screenshot " << path << ": " << error << std::endl;
    return false;
}
