#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "screen/window_layout.h"

struct SDL_Surface;

namespace updater::screen::window {

/// A font file as fontconfig names it.
struct FontFile {
  std::string path;
  int index = 0;
};

/// Finds the font for the screen: `face` when it is installed, else the
/// system's closest fixed-pitch font of normal weight.
[[nodiscard]] std::optional<FontFile> FindFixedPitchFont(
    const std::string& face);

/// The screen font at one cell size. Its width and height are set apart
/// (different horizontal and vertical resolutions), so a cell of any shape
/// can be met: the cell is the font's character width by its full height.
class CellFont {
 public:
  CellFont();
  ~CellFont();
  CellFont(const CellFont&) = delete;
  CellFont& operator=(const CellFont&) = delete;

  [[nodiscard]] bool Load(const FontFile& file);

  /// The cell of the largest font that is no larger than `request`, or
  /// nothing when the font cannot be made that small. Leaves the font in
  /// use unchanged.
  [[nodiscard]] std::optional<CellSize> Probe(CellSize request);

  /// Takes the largest font no larger than `request` into use; false (and
  /// the font unchanged) when there is none.
  bool Use(CellSize request);

  [[nodiscard]] CellSize cell() const;

  /// Draws one character with a colour attribute into `target`, the cell's
  /// top-left corner at (x, y), clipped to the cell.
  void DrawCell(SDL_Surface* target, int x, int y, char16_t ch,
                std::uint8_t attr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace updater::screen::window
