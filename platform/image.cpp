/*
 * Converts PNG data in memory to 8-bit RGB pixels, and such pixels to a PNG file, through libpng.
 * The public functions create the libpng structs, hand them with a state object to a helper that
 * holds the setjmp, and destroy them whether or not the helper succeeded. The state belongs to the
 * caller of the helper, so the error message and buffers outlast a jump. Failures come back as
 * false with a text in error.
 */
#include "platform/image.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace talvero::platform {

namespace {

// libpng reports errors by calling back; the callback keeps the message and jumps back to the
// setjmp of the function that started the work. Only C frames and trivial callbacks lie in
// between, so no destructor is skipped.
struct PngErrors {
    std::string message;
};

// The error pointer is the one given when the struct was created. The message is copied before the
// jump, since it may lie in a frame that the jump abandons.
[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    errors->message = message;
    png_longjmp(png, 1);
}

// Drops warnings; with a null callback libpng would use its default, which prints them to stderr.
void onPngWarning(png_structp, png_const_charp) {}

struct MemoryReader {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // position never passes the size, so the subtraction cannot wrap, as position + count might.
    // With 100 bytes and position 96, a request for 8 exceeds the 4 left and fails.
    if (count > reader->bytes.size() - reader->position) png_error(png, "PNG data ends early");
    std::memcpy(out, reader->bytes.data() + reader->position, count);
    reader->position += count;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Everything that the read needs after a jump lives here, outside the jumping frame's locals.
struct ReadState {
    PngErrors errors;
    MemoryReader reader;
    Image image;
    std::vector<png_bytep> rows;
};

bool readPng(png_structp png, png_infop info, ReadState& state) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &state.reader, readFromMemory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // The stored values as they stand: no png_set_gamma, no png_set_alpha_mode.
    png_set_expand(png);
    // Expansion turns palette entries into RGB, widens low-depth grey to 8 bits and makes
    // transparency an alpha channel. These calls then reduce what remains to three 8-bit channels.
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    // Has to come before png_read_update_info; png_read_image then runs all passes of an
    // interlaced file over the same rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // libpng fills this many bytes through each row pointer, and the rows below are spaced width *
    // 3 apart: 15 bytes for 5 pixels. Any other size would overrun or leave gaps.
    if (png_get_rowbytes(png, info) != std::size_t{width} * 3)
        png_error(png, "not RGB after expansion");
    state.image.width = static_cast<int>(width);
    state.image.height = static_cast<int>(height);
    state.image.rgb.resize(std::size_t{width} * height * 3);
    state.rows.resize(height);
    // The pointers go into rgb, which must not be resized from here until the image is read.
    for (png_uint_32 r = 0; r < height; ++r)
        state.rows[r] = &state.image.rgb[std::size_t{r} * width * 3];
    png_read_image(png, state.rows.data());
    // Reads on to the end chunk, so an error after the last row still fails the decoding.
    png_read_end(png, nullptr);
    return true;
}

struct WriteState {
    PngErrors errors;
    std::FILE* file = nullptr;
    int writeError = 0;  // errno of the write that failed
    std::vector<png_const_bytep> rows;
};

// libpng's own writer says only "Write Error"; this one keeps the system's reason.
void writeToFile(png_structp png, png_bytep data, png_size_t count) {
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, count, state->file) != count) {
        // writeError must be nonzero after a failed write, because writePng tells a failure by it;
        // EIO stands in when errno was not set.
        state->writeError = errno != 0 ? errno : EIO;
        png_error(png, "write failed");
    }
}

void flushFile(png_structp png) {
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    std::fflush(state->file);
}

bool writePngTo(png_structp png, png_infop info, const Image& image, WriteState& state) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &state, writeToFile, flushFile);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Only labels the pixels as sRGB, without changing them. It must precede png_write_info, which
    // writes these chunks.
    png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    state.rows.resize(image.height);
    for (int r = 0; r < image.height; ++r)
        state.rows[r] = &image.rgb[std::size_t(r) * image.width * 3];
    png_write_image(png, const_cast<png_bytepp>(state.rows.data()));
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool decodePng(std::span<const std::uint8_t> png, Image& image, std::string& error) {
    ReadState state;
    state.reader.bytes = png;
    png_structp read =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &state.errors, onPngError, onPngWarning);
    png_infop info = read ? png_create_info_struct(read) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&read, nullptr, nullptr);
        error = "out of memory for the PNG decoder";
        return false;
    }
    const bool done = readPng(read, info, state);
    // Frees both structs before the result is looked at, so success and failure share one cleanup.
    png_destroy_read_struct(&read, &info, nullptr);
    if (!done) {
        error = "PNG decoding failed: " + state.errors.message;
        return false;
    }
    // The only write to image: a failed decoding leaves the caller's picture as it was.
    image = std::move(state.image);
    return true;
}

bool writePng(const std::string& path, const Image& image, std::string& error) {
    // Checked before the file is opened, because "wb" empties an existing file. A 5 by 4 image
    // must hold 60 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != std::size_t(image.width) * image.height * 3) {
        error = "image has no pixels or the wrong number of bytes";
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot open " + path + " for writing: " + std::strerror(errno);
        return false;
    }
    if (!writePng(file.get(), path, image, error)) return false;
    // Closing can still report a failed write, so it is done by hand; release() keeps FileCloser
    // from closing the file a second time.
    if (std::fclose(file.release()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Leaves the file open for its owner to close; name serves only the error messages.
bool writePng(std::FILE* file, const std::string& name, const Image& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != std::size_t(image.width) * image.height * 3) {
        error = "image has no pixels or the wrong number of bytes";
        return false;
    }
    WriteState state;
    state.file = file;
    png_structp write =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &state.errors, onPngError, onPngWarning);
    png_infop info = write ? png_create_info_struct(write) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&write, nullptr);
        error = "out of memory for the PNG encoder";
        return false;
    }
    const bool done = writePngTo(write, info, image, state);
    png_destroy_write_struct(&write, &info);
    // Tested before done, since a failed write also makes done false and the system's reason says
    // more than libpng's message.
    if (state.writeError != 0) {
        error = "cannot write " + name + ": " + std::strerror(state.writeError);
        return false;
    }
    if (!done) {
        error = "PNG encoding failed: " + state.errors.message;
        return false;
    }
    // Buffered bytes reach the file only now; a full disk shows here.
    if (std::fflush(file) != 0 || std::ferror(file)) {
        error = "cannot write " + name + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace talvero::platform
