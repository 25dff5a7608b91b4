/*
 * Moves pictures between RgbaImage and image files through temporary SDL surfaces, each freed
 * before the function returns.
 */
#include "client/frontend/sdl/png_file.h"

#include <cstring>

#include <SDL.h>
#include <SDL_image.h>

namespace wickspin::frontend {

bool SavePng(const RgbaImage& image, const std::filesystem::path& path) {
    if (image.empty()) return false;
    // The surface borrows the image's pixels rather than copying them, so `image` must outlive it
    // and freeing it leaves them alone. SDL takes a non-const pointer, hence the cast.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.rgba.data()), image.width,
                                                              image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return false;
    const bool saved = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return saved;
}

std::optional<RgbaImage> LoadPng(const std::filesystem::path& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return std::nullopt;
    // Files come in many pixel formats; converting to RGBA32 gives the bytes in R, G, B, A order
    // on either endianness.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return std::nullopt;
    RgbaImage image(rgba->w, rgba->h);
    SDL_LockSurface(rgba);
    const auto* rows = static_cast<const std::uint8_t*>(rgba->pixels);
    const auto row_bytes = static_cast<std::size_t>(rgba->w) * 4;
    // Copied row by row because a surface's pitch may be larger than width * 4, while the image
    // has no padding between rows.
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(&image.rgba[static_cast<std::size_t>(y) * row_bytes], rows + static_cast<std::ptrdiff_t>(y) * rgba->pitch,
                    row_bytes);
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return image;
}

} // namespace wickspin::frontend
