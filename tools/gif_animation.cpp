/*
 * Turns a run of palette-index frames into one GIF, with giflib doing the encoding and writeOut
 * passing its bytes to a stdio stream. A call to open writes the header, palette and loop
 * extension; each add then writes one frame, and close ends the stream of blocks and flushes.
 * Between calls previous_ holds the last frame given, which add compares with the next to find
 * what to redraw. The first write error stays in writeError_, so that later messages can name the
 * system's reason rather than giflib's.
 */
#include "tools/gif_animation.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace talvero::tools {

// Cleans up after a failed open or a missing close, with errors dropped. The encoder goes first,
// since closing it can still write through writeOut into stream_.
GifAnimation::~GifAnimation() {
    if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
    if (ownsStream_) std::fclose(stream_);
}

// Always returns false, so callers can return its result directly. Needs gif_ to be set, as
// giflib's own error code is read from it.
bool GifAnimation::failed(const char* what, std::string& error) {
    if (writeError_ != 0) {
        error = "cannot write " + name_ + ": " + std::strerror(writeError_);
    } else {
        error = std::string("GIF ") + what + " failed: " + GifErrorString(gif_->Error);
    }
    return false;
}

// giflib's output callback. Returning fewer bytes than count is how giflib learns of the failure;
// it never sees errno, so that is kept here.
int GifAnimation::writeOut(GifFileType* gif, const unsigned char* bytes, int count) {
    auto* self = static_cast<GifAnimation*>(gif->UserData);
    const std::size_t written = std::fwrite(bytes, 1, std::size_t(count), self->stream_);
    if (written != std::size_t(count) && self->writeError_ == 0) {
        // EIO stands in when the library set no errno, because a zero writeError_ means that no
        // write has failed.
        self->writeError_ = errno != 0 ? errno : EIO;
    }
    return int(written);
}

bool GifAnimation::open(const std::string& path, int width, int height,
                        const std::vector<Rgb>& colours, std::string& error) {
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool opened = open(stream, path, width, height, colours, error);
    // Set even when opening failed, so the destructor closes the file in that case too.
    ownsStream_ = true;
    return opened;
}

bool GifAnimation::open(std::FILE* stream, const std::string& name, int width, int height,
                        const std::vector<Rgb>& colours, std::string& error) {
    stream_ = stream;
    name_ = name;
    if (colours.empty() || colours.size() > 256) {
        error = "a GIF palette holds 1 to 256 colours";
        return false;
    }
    int code = 0;
    // giflib hands `this` back as UserData, which is how the static writeOut finds its object.
    gif_ = EGifOpen(this, writeOut, &code);
    if (gif_ == nullptr) {
        error = "cannot open " + name + ": " + GifErrorString(code);
        return false;
    }
    width_ = width;
    height_ = height;
    // The palette's size, a power of two, sets the width of the compressed codes: no wider
    // than the colours need.
    int entryCount = 2;
    // 5 colours give 2, 4, then 8 entries; a single colour still gets 2. The entries past the
    // given colours stay black.
    while (entryCount < int(colours.size()))
        entryCount *= 2;
    GifColorType entries[256] = {};
    for (std::size_t i = 0; i < colours.size(); ++i)
        entries[i] = {colours[i][0], colours[i][1], colours[i][2]};
    ColorMapObject* map = GifMakeMapObject(entryCount, entries);
    if (map == nullptr) {
        error = "out of memory for the GIF palette";
        return false;
    }
    // Extension blocks belong to GIF89a, and the version goes out with the screen description, so
    // it has to be chosen before that.
    EGifSetGifVersion(gif_, true);
    const bool described =
        EGifPutScreenDesc(gif_, width, height, map->BitsPerPixel, 0, map) == GIF_OK;
    // giflib keeps its own copy of the map; freeing ours before the check covers both outcomes.
    GifFreeMapObject(map);
    if (!described) return failed("screen description", error);
    // The application extension that makes browsers loop the animation forever.
    static const GifByteType netscape[] = "NETSCAPE2.0";
    // Sub-block number 1, then the repeat count as two bytes, low one first, where 0 means without
    // end.
    static const GifByteType loopForever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, netscape) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 3, loopForever) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK) {
        return failed("loop extension", error);
    }
    return true;
}

// Expects width_ × height_ indices, row after row without gaps.
bool GifAnimation::add(std::span<const std::uint8_t> indices, int delay, std::string& error) {
    const bool first = previous_.empty();
    // The rectangle that holds every changed pixel; all of the first frame.
    int left = width_, top = height_, right = -1, bottom = -1;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const std::size_t i = std::size_t(y) * width_ + x;
            if (!first && indices[i] == previous_[i]) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // A frame with no change still needs a pixel to hold its delay.
    if (right < 0) left = right = top = bottom = 0;
    const int w = right - left + 1;
    const int h = bottom - top + 1;
    // A copy, since giflib masks the pixels of each line it is given in place.
    rows_.resize(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = &indices[std::size_t(top + y) * width_ + left];
        std::copy(row, row + w, &rows_[std::size_t(y) * w]);
    }
    previous_.assign(indices.begin(), indices.end());

    GraphicsControlBlock control{};
    // The earlier picture must stay on the canvas, since the pixels outside the rectangle are not
    // sent again.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK) {
        return failed("frame control", error);
    }
    if (EGifPutImageDesc(gif_, left, top, w, h, false, nullptr) != GIF_OK) {
        return failed("frame description", error);
    }
    for (int y = 0; y < h; ++y) {
        if (EGifPutLine(gif_, &rows_[std::size_t(y) * w], w) != GIF_OK) {
            return failed("writing a frame", error);
        }
    }
    return true;
}

bool GifAnimation::close(std::string& error) {
    int code = 0;
    const bool closed = EGifCloseFile(gif_, &code) == GIF_OK;
    // The handle is not to be used again, even after a failure, or the destructor would close it
    // twice. That also rules out failed() below, which reads gif_->Error.
    gif_ = nullptr;
    if (!closed) {
        if (writeError_ != 0) {
            error = "cannot write " + name_ + ": " + std::strerror(writeError_);
        } else {
            error = std::string("GIF writing failed: ") + GifErrorString(code);
        }
        return false;
    }
    // Buffered bytes reach the file only now; a full disk shows here.
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) {
        error = "cannot write " + name_ + ": " + std::strerror(errno);
        return false;
    }
    if (ownsStream_) {
        // Cleared before fclose, which ends the stream even when it reports an error; the
        // destructor must not close it a second time.
        ownsStream_ = false;
        if (std::fclose(stream_) != 0) {
            error = "cannot write " + name_ + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace talvero::tools
