// An animated GIF written frame by frame through giflib: one global palette, each frame after
// the first only the rectangle that holds what changed, drawn over the frame before, and the
// animation looping forever. (Leaving the unchanged pixels inside the rectangle transparent
// breaks the runs the compression lives on: it made the scene's animation a quarter larger.)
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "tools/palette.h"

struct GifFileType;

namespace talvero::tools {

class GifAnimation {
  public:
    GifAnimation() = default;
    GifAnimation(const GifAnimation&) = delete;
    GifAnimation& operator=(const GifAnimation&) = delete;
    ~GifAnimation();

    // 1 to 256 colours. false with the reason.
    bool open(const std::string& path, int width, int height, const std::vector<Rgb>& colours,
              std::string& error);
    // The same into a stream open for writing, which stays open; name is what messages call it.
    // A failed write says why: "cannot write NAME: No space left on device".
    bool open(std::FILE* stream, const std::string& name, int width, int height,
              const std::vector<Rgb>& colours, std::string& error);

    // One frame of palette indices, rows top-down, shown for `delay` hundredths of a second.
    bool add(std::span<const std::uint8_t> indices, int delay, std::string& error);

    // Ends the file and closes it. false with the reason (a full disk shows here last).
    bool close(std::string& error);

  private:
    bool failed(const char* what, std::string& error);
    static int writeOut(GifFileType* gif, const unsigned char* bytes, int count);

    GifFileType* gif_ = nullptr;
    std::FILE* stream_ = nullptr;
    bool ownsStream_ = false;
    std::string name_;
    int writeError_ = 0;  // errno of the write that failed
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> previous_;
    std::vector<std::uint8_t> rows_;
};

}  // namespace talvero::tools
