#include "screen/window_font.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "screen/grid.h"

namespace updater::screen::window {
namespace {

// The font is sized by its resolutions at a fixed point size: one point at
// N dots per inch is N/72 pixels, so the resolutions step the size in small
// pieces and the horizontal one sets the width on its own.
constexpr int kPointSize = 10;
constexpr unsigned kMinDpi = 8;
constexpr unsigned kMaxDpi = 20000;

// The character whose advance is the cell width; in a fixed-pitch font all
// advances are the same.
constexpr Uint32 kWidthProbe = '0';

SDL_Color ToColor(const Rgb& rgb) {
  return SDL_Color{rgb.r, rgb.g, rgb.b, 255};
}

}  // namespace

std::optional<FontFile> FindFixedPitchFont(const std::string& face) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) {
    return std::nullopt;
  }
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(face.c_str()));
  // When the face is missing, the generic fixed-pitch family comes next.
  FcPatternAddString(pattern, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>("monospace"));
  FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  std::optional<FontFile> found;
  FcChar8* file = nullptr;
  if (match != nullptr &&
      FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    found = FontFile{reinterpret_cast<const char*>(file), index};
  }
  if (match != nullptr) {
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return found;
}

struct CellFont::Impl {
  struct Glyph {
    SDL_Surface* surface = nullptr;
    int x = 0;  // offset of the surface from the cell's corner
    int y = 0;
  };

  TTF_Font* font = nullptr;
  unsigned hdpi = 72;
  unsigned vdpi = 72;
  CellSize cell;
  std::unordered_map<std::uint32_t, Glyph> glyphs;

  ~Impl() {
    DropGlyphs();
    if (font != nullptr) {
      TTF_CloseFont(font);
    }
  }

  void DropGlyphs() {
    for (auto& [key, glyph] : glyphs) {
      SDL_FreeSurface(glyph.surface);
    }
    glyphs.clear();
  }

  bool SetDpi(unsigned h, unsigned v) {
    return TTF_SetFontSizeDPI(font, kPointSize, h, v) == 0;
  }

  int Height(unsigned v) {
    return SetDpi(hdpi, v) ? TTF_FontHeight(font) : 0;
  }

  int Width(unsigned h, unsigned v) {
    int advance = 0;
    if (!SetDpi(h, v) ||
        TTF_GlyphMetrics32(font, kWidthProbe, nullptr, nullptr, nullptr,
                           nullptr, &advance) != 0) {
      return 0;
    }
    return advance;
  }

  // The largest resolution whose measure stays within `limit`; 0 when even
  // the smallest exceeds it. Sizes grow with the resolution.
  template <typename Measure>
  static unsigned Largest(int limit, Measure measure) {
    unsigned low = kMinDpi;
    unsigned high = kMaxDpi;
    if (measure(low) > limit || measure(low) <= 0) {
      return 0;
    }
    while (low < high) {
      const unsigned mid = low + (high - low + 1) / 2;
      if (measure(mid) <= limit) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    return low;
  }

  // Finds the resolutions of the largest font within `request`.
  std::optional<std::pair<unsigned, unsigned>> Fit(CellSize request,
                                                   CellSize& got) {
    const unsigned v =
        Largest(request.height, [&](unsigned d) { return Height(d); });
    if (v == 0) {
      return std::nullopt;
    }
    const unsigned h =
        Largest(request.width, [&](unsigned d) { return Width(d, v); });
    if (h == 0) {
      return std::nullopt;
    }
    got = CellSize{Width(h, v), Height(v)};
    return std::pair{h, v};
  }
};

CellFont::CellFont() : impl_(std::make_unique<Impl>()) {}
CellFont::~CellFont() = default;

bool CellFont::Load(const FontFile& file) {
  impl_->font = TTF_OpenFontIndexDPI(file.path.c_str(), kPointSize,
                                     file.index, 72, 72);
  if (impl_->font == nullptr) {
    return false;
  }
  TTF_SetFontKerning(impl_->font, 0);
  return true;
}

std::optional<CellSize> CellFont::Probe(CellSize request) {
  if (impl_->font == nullptr) {
    return std::nullopt;
  }
  CellSize got;
  const auto dpi = impl_->Fit(request, got);
  impl_->SetDpi(impl_->hdpi, impl_->vdpi);
  if (!dpi) {
    return std::nullopt;
  }
  return got;
}

bool CellFont::Use(CellSize request) {
  if (impl_->font == nullptr) {
    return false;
  }
  CellSize got;
  const auto dpi = impl_->Fit(request, got);
  if (!dpi) {
    impl_->SetDpi(impl_->hdpi, impl_->vdpi);
    return false;
  }
  impl_->hdpi = dpi->first;
  impl_->vdpi = dpi->second;
  impl_->SetDpi(impl_->hdpi, impl_->vdpi);
  impl_->cell = got;
  impl_->DropGlyphs();
  return true;
}

CellSize CellFont::cell() const {
  return impl_->cell;
}

void CellFont::DrawCell(SDL_Surface* target, int x, int y, char16_t ch,
                        std::uint8_t attr) {
  const Rgb& fg = kPalette[attr & 0x0F];
  const Rgb& bg = kPalette[attr >> 4];
  SDL_Rect box{x, y, impl_->cell.width, impl_->cell.height};
  SDL_FillRect(target, &box, SDL_MapRGB(target->format, bg.r, bg.g, bg.b));
  if (ch == u' ' || ch == 0 || impl_->font == nullptr) {
    return;
  }
  const std::uint32_t key = (static_cast<std::uint32_t>(ch) << 8) | attr;
  auto it = impl_->glyphs.find(key);
  if (it == impl_->glyphs.end()) {
    Impl::Glyph glyph;
    glyph.surface = TTF_RenderGlyph32_Shaded(impl_->font, ch, ToColor(fg),
                                             ToColor(bg));
    // The rendered surface grows to the left and upwards when the glyph
    // reaches past the origin or the ascent (box-drawing strokes do); shift
    // it back so that the baseline stays where the font puts it.
    int min_x = 0;
    int max_y = 0;
    TTF_GlyphMetrics32(impl_->font, ch, &min_x, nullptr, nullptr, &max_y,
                       nullptr);
    glyph.x = -std::max(0, -min_x);
    glyph.y = -std::max(0, max_y - TTF_FontAscent(impl_->font));
    it = impl_->glyphs.emplace(key, glyph).first;
  }
  const Impl::Glyph& glyph = it->second;
  if (glyph.surface == nullptr) {
    return;
  }
  SDL_Rect clip_before;
  SDL_GetClipRect(target, &clip_before);
  SDL_SetClipRect(target, &box);
  SDL_Rect place{x + glyph.x, y + glyph.y, 0, 0};
  SDL_BlitSurface(glyph.surface, nullptr, target, &place);
  SDL_SetClipRect(target, &clip_before);
}

}  // namespace updater::screen::window
