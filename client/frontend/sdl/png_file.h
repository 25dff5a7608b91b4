#pragma once

#include <filesystem>
#include <optional>

#include "client/frontend/sdl/rgba_image.h"

namespace wickspin::frontend {

// Writes a picture as a PNG; false when it cannot.
bool SavePng(const RgbaImage& image, const std::filesystem::path& path);
// Reads a PNG (or any picture SDL_image knows) as RGBA; nothing when it cannot.
[[nodiscard]] std::optional<RgbaImage> LoadPng(const std::filesystem::path& path);

} // namespace wickspin::frontend
