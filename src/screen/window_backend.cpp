#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <string_view>
#include <optional>
#include <string>

#include "platform/cp437.h"
#include "platform/process.h"
#include "screen/backend.h"
#include "screen/window_font.h"
#include "screen/window_icon.h"
#include "screen/window_layout.h"
#include "screen/window_x11.h"

namespace updater::screen {
namespace {

using window::CellSize;

// The one item of the window's own menu.
constexpr std::string_view kMarkItem = "Markieren und Kopieren";
constexpr std::uint8_t kMenuColour = 0x70;  // black on light grey

// Settings that must be in force before the video system starts.
void SetHints() {
  // SIGINT and SIGTERM end the program as they end any other; the library
  // would turn them into quit events that a keyboard wait discards.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A close request is a window event and nothing more.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_WINDOWS_NO_CLOSE_ON_ALT_F4, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Cells are drawn into the window's own pixel buffer; the accelerated
  // path would re-create the window (losing its settings) on first use.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// Starts the video system on a desktop window system. The library would
// fall back to drivers without a screen the user sees (off-screen, dummy,
// the bare console), which count as no display here.
bool StartVideo() {
  SetHints();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string_view name = driver != nullptr ? driver : "";
  if (name == "x11" || name == "wayland" || name == "windows" ||
      name == "cocoa") {
    return true;
  }
  SDL_Quit();
  return false;
}

window::KeyName NameOf(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
      return window::KeyName::kEnter;
    case SDLK_KP_ENTER:
      return window::KeyName::kKeypadEnter;
    case SDLK_ESCAPE:
      return window::KeyName::kEscape;
    case SDLK_TAB:
      return window::KeyName::kTab;
    case SDLK_BACKSPACE:
      return window::KeyName::kBackspace;
    case SDLK_c:
      return window::KeyName::kC;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return window::KeyName::kModifier;
    default:
      return window::KeyName::kOther;
  }
}

// The code points of UTF-8 text (the text events of the window library).
std::u32string DecodeUtf8(const char* text) {
  std::u32string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    char32_t c = *p;
    int more = 0;
    if (c >= 0xF0) {
      c &= 0x07;
      more = 3;
    } else if (c >= 0xE0) {
      c &= 0x0F;
      more = 2;
    } else if (c >= 0xC0) {
      c &= 0x1F;
      more = 1;
    }
    ++p;
    for (; more > 0 && (*p & 0xC0) == 0x80; --more, ++p) {
      c = (c << 6) | (*p & 0x3F);
    }
    out.push_back(c);
  }
  return out;
}

class WindowBackend final : public Backend {
 public:
  ~WindowBackend() override { Close(); }

  bool Open(const ScreenSettings& settings) override;
  void Paint(const Grid& grid, const std::vector<CellPos>& changed) override;
  void Service(InputQueue& queue, bool wait) override;
  void Close() override;

 private:
  // Mark and copy: the menu is open, or its item was chosen and the one
  // selection it allows is still to be made, or is being dragged.
  enum class Mark { kOff, kMenu, kArmed, kDragging };

  void Handle(const SDL_Event& event, InputQueue& queue);
  void HandleWindowEvent(const SDL_WindowEvent& event, InputQueue& queue);
  void HandleKey(const SDL_KeyboardEvent& key, InputQueue& queue);
  bool HandleMarkKey(const window::KeyPress& key);
  void HandleMouse(const SDL_Event& event, InputQueue& queue);
  void Settle();
  void CentreFrame();
  void Relayout();
  void Redraw();
  void DrawCell(SDL_Surface* surface, int row, int column);
  void DrawMenu(SDL_Surface* surface);
  [[nodiscard]] SDL_Rect MenuRect() const;
  [[nodiscard]] SDL_Rect CellBox(int row, int column) const;
  [[nodiscard]] CellPos CellAt(int x, int y) const;

  SDL_Window* window_ = nullptr;
  bool video_started_ = false;
  bool fonts_started_ = false;
  std::unique_ptr<window::CellFont> font_;
  Grid grid_{};
  int origin_x_ = 0;  // where the grid starts in the client area
  int origin_y_ = 0;
  SDL_Rect work_area_{0, 0, 0, 0};
  bool centre_due_ = false;  // the frame's size is not known yet
  bool layout_due_ = false;
  bool redraw_due_ = false;
  Mark mark_ = Mark::kOff;
  int menu_x_ = 0;
  int menu_y_ = 0;
  window::CellRect selection_{0, 0, 0, 0};
  std::uint32_t swallowed_buttons_ = 0;  // presses whose release is ours too
};

bool WindowBackend::Open(const ScreenSettings& settings) {
  if (!StartVideo()) {
    return false;
  }
  video_started_ = true;
  if (TTF_Init() != 0) {
    return false;
  }
  fonts_started_ = true;
  font_ = std::make_unique<window::CellFont>();
  const std::optional<window::FontFile> file =
      window::FindFixedPitchFont(settings.font_face);
  if (!file || !font_->Load(*file) ||
      !font_->Use({settings.cell_width, settings.cell_height})) {
    return false;
  }

  SDL_Rect work{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &work) != 0 || work.w <= 0 ||
      work.h <= 0) {
    SDL_GetDisplayBounds(0, &work);
  }
  CellSize cell = font_->cell();
  if (work.w > 0 && work.h > 0 &&
      (kColumns * cell.width > work.w || kRows * cell.height > work.h)) {
    // Larger than the work area: limited to it, with a smaller font.
    const std::optional<CellSize> smaller = window::ChooseCell(
        std::min(kColumns * cell.width, work.w),
        std::min(kRows * cell.height, work.h),
        [this](CellSize request) { return font_->Probe(request); });
    if (smaller) {
      font_->Use(*smaller);
    }
  }
  cell = font_->cell();
  const int width = kColumns * cell.width;
  const int height = kRows * cell.height;

  std::string title;
  for (const char byte : settings.title) {
    platform::AppendUtf8(title,
                         platform::Cp437Glyph(static_cast<unsigned char>(byte)));
  }
  window_ = SDL_CreateWindow(title.c_str(), work.x + (work.w - width) / 2,
                             work.y + (work.h - height) / 2, width, height,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (window_ == nullptr) {
    return false;
  }
  if (SDL_Surface* icon = window::MakeIcon()) {
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  }
  window::PrepareNativeWindow(window_);
  SDL_ShowWindow(window_);
  work_area_ = work;
  centre_due_ = true;
  CentreFrame();
  SDL_StartTextInput();
  return true;
}

void WindowBackend::Close() {
  font_.reset();
  if (fonts_started_) {
    TTF_Quit();
    fonts_started_ = false;
  }
  if (window_ != nullptr) {
    // The program ends after this: the window goes, while the video system
    // (and its connection) is left to the end of the process.
    window::DestroyNativeWindow(window_);
    window_ = nullptr;
  } else if (video_started_) {
    SDL_Quit();
  }
  video_started_ = false;
}

void WindowBackend::Paint(const Grid& grid,
                          const std::vector<CellPos>& changed) {
  grid_ = grid;
  if (window_ == nullptr) {
    return;
  }
  if (redraw_due_) {
    redraw_due_ = false;
    Redraw();
    return;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr || changed.empty()) {
    return;
  }
  // One rectangle around the changed cells: writes change runs of a row.
  int top = kRows;
  int bottom = -1;
  int left = kColumns;
  int right = -1;
  for (const CellPos& pos : changed) {
    DrawCell(surface, pos.row, pos.column);
    top = std::min(top, pos.row);
    bottom = std::max(bottom, pos.row);
    left = std::min(left, pos.column);
    right = std::max(right, pos.column);
  }
  const SDL_Rect first = CellBox(top, left);
  const SDL_Rect last = CellBox(bottom, right);
  SDL_Rect area{first.x, first.y, last.x + last.w - first.x,
                last.y + last.h - first.y};
  if (mark_ == Mark::kMenu) {
    DrawMenu(surface);
    const SDL_Rect menu = MenuRect();
    SDL_UnionRect(&area, &menu, &area);
  }
  SDL_Rect whole{0, 0, surface->w, surface->h};
  SDL_Rect visible;
  if (SDL_IntersectRect(&area, &whole, &visible) == SDL_TRUE) {
    SDL_UpdateWindowSurfaceRects(window_, &visible, 1);
  }
}

void WindowBackend::Service(InputQueue& queue, bool wait) {
  if (window_ == nullptr) {
    if (wait) {
      queue.Push({EventKind::kCancel, 0});
    }
    return;
  }
  const std::size_t before = queue.size();
  SDL_Event event;
  for (;;) {
    while (SDL_PollEvent(&event) != 0) {
      Handle(event, queue);
    }
    Settle();
    if (!wait || queue.size() > before ||
        queue.size() >= InputQueue::kCapacity) {
      return;
    }
    if (SDL_WaitEvent(&event) != 0) {
      Handle(event, queue);
    }
  }
}

void WindowBackend::Handle(const SDL_Event& event, InputQueue& queue) {
  switch (event.type) {
    case SDL_QUIT:
      queue.Push({EventKind::kClose, 0});
      break;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(event.window, queue);
      break;
    case SDL_KEYDOWN:
      HandleKey(event.key, queue);
      break;
    case SDL_TEXTINPUT:
      // Text without a key press of its own (an input method composed it).
      if (mark_ != Mark::kMenu) {
        for (const char32_t c : DecodeUtf8(event.text.text)) {
          window::KeyPress press;
          press.text = c;
          if (const auto key = window::EventForKey(press)) {
            queue.Push(*key);
          }
        }
      }
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      HandleMouse(event, queue);
      break;
    default:
      break;
  }
}

void WindowBackend::HandleWindowEvent(const SDL_WindowEvent& event,
                                      InputQueue& queue) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      queue.Push({EventKind::kClose, 0});
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (mark_ == Mark::kMenu) {
        mark_ = Mark::kOff;
        redraw_due_ = true;
      }
      queue.Push({EventKind::kFocus, 0});
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      queue.Push({EventKind::kFocus, 0});
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      layout_due_ = true;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
      redraw_due_ = true;
      break;
    default:
      break;
  }
}

void WindowBackend::HandleKey(const SDL_KeyboardEvent& key,
                              InputQueue& queue) {
  window::KeyPress press;
  press.name = NameOf(key.keysym.sym);
  press.scancode = static_cast<int>(key.keysym.scancode);
  press.shift = (key.keysym.mod & KMOD_SHIFT) != 0;
  press.ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
  press.alt = (key.keysym.mod & KMOD_ALT) != 0;
  // The character that the key typed is queued right behind its key event.
  std::u32string text;
  SDL_Event next;
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT,
                     SDL_LASTEVENT) == 1 &&
      next.type == SDL_TEXTINPUT) {
    SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    text = DecodeUtf8(next.text.text);
  }
  if (!text.empty()) {
    press.text = text.front();
  }
  if (mark_ != Mark::kOff && HandleMarkKey(press)) {
    return;
  }
  const std::optional<Event> event = window::EventForKey(press);
  if (!event) {
    return;
  }
  queue.Push(*event);
  if (event->kind == EventKind::kKey && !press.ctrl && !press.alt) {
    for (std::size_t i = 1; i < text.size(); ++i) {
      queue.Push({EventKind::kKey, static_cast<int>(text[i])});
    }
  }
}

// Keys while mark and copy is under way: the open menu takes every key
// (Enter chooses its item, Esc closes it); during a selection Esc gives it
// up. True when the key was taken.
bool WindowBackend::HandleMarkKey(const window::KeyPress& key) {
  const bool enter = key.name == window::KeyName::kEnter ||
                     key.name == window::KeyName::kKeypadEnter;
  const bool escape = key.name == window::KeyName::kEscape;
  if (mark_ == Mark::kMenu) {
    if (enter) {
      mark_ = Mark::kArmed;
      redraw_due_ = true;
    } else if (escape) {
      mark_ = Mark::kOff;
      redraw_due_ = true;
    }
    return true;
  }
  if (escape) {
    mark_ = Mark::kOff;
    redraw_due_ = true;
    return true;
  }
  return false;
}

void WindowBackend::HandleMouse(const SDL_Event& event, InputQueue& queue) {
  switch (event.type) {
    case SDL_MOUSEMOTION:
      if (mark_ == Mark::kDragging) {
        const CellPos at = CellAt(event.motion.x, event.motion.y);
        if (at.row != selection_.row1 || at.column != selection_.column1) {
          selection_.row1 = at.row;
          selection_.column1 = at.column;
          redraw_due_ = true;
        }
      } else if (mark_ == Mark::kOff) {
        queue.Push({EventKind::kMouseMove, 0});
      }
      return;
    case SDL_MOUSEBUTTONDOWN: {
      const std::uint32_t bit = 1U << (event.button.button & 31);
      const int x = event.button.x;
      const int y = event.button.y;
      if (mark_ == Mark::kMenu) {
        const SDL_Rect menu = MenuRect();
        const SDL_Point point{x, y};
        mark_ = event.button.button == SDL_BUTTON_LEFT &&
                        SDL_PointInRect(&point, &menu) == SDL_TRUE
                    ? Mark::kArmed
                    : Mark::kOff;
        redraw_due_ = true;
        swallowed_buttons_ |= bit;
        return;
      }
      if (mark_ == Mark::kArmed && event.button.button == SDL_BUTTON_LEFT) {
        const CellPos at = CellAt(x, y);
        selection_ = {at.row, at.column, at.row, at.column};
        mark_ = Mark::kDragging;
        redraw_due_ = true;
        swallowed_buttons_ |= bit;
        return;
      }
      if (event.button.button == SDL_BUTTON_RIGHT &&
          mark_ != Mark::kDragging) {
        mark_ = Mark::kMenu;
        menu_x_ = x;
        menu_y_ = y;
        redraw_due_ = true;
        swallowed_buttons_ |= bit;
        return;
      }
      if (mark_ != Mark::kOff) {
        swallowed_buttons_ |= bit;
        return;
      }
      queue.Push({EventKind::kMouse, 0});
      return;
    }
    case SDL_MOUSEBUTTONUP: {
      const std::uint32_t bit = 1U << (event.button.button & 31);
      if (mark_ == Mark::kDragging && event.button.button == SDL_BUTTON_LEFT) {
        const CellPos at = CellAt(event.button.x, event.button.y);
        selection_.row1 = at.row;
        selection_.column1 = at.column;
        const std::string text = window::SelectionText(grid_, selection_);
        SDL_SetClipboardText(text.c_str());
        mark_ = Mark::kOff;
        redraw_due_ = true;
      } else if ((swallowed_buttons_ & bit) == 0 && mark_ == Mark::kOff) {
        queue.Push({EventKind::kMouse, 0});
      }
      swallowed_buttons_ &= ~bit;
      return;
    }
    case SDL_MOUSEWHEEL:
      if (mark_ == Mark::kOff) {
        queue.Push({EventKind::kMouse, 0});
      }
      return;
    default:
      return;
  }
}

// The window opens with its client area centred; once the window manager
// has told the size of its frame, the whole frame is centred instead.
void WindowBackend::CentreFrame() {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0 ||
      (top | left | bottom | right) == 0) {
    return;
  }
  centre_due_ = false;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  SDL_SetWindowPosition(
      window_, work_area_.x + (work_area_.w - width - left - right) / 2 + left,
      work_area_.y + (work_area_.h - height - top - bottom) / 2 + top);
}

void WindowBackend::Settle() {
  if (centre_due_) {
    CentreFrame();
  }
  if (layout_due_) {
    layout_due_ = false;
    Relayout();
  }
  if (redraw_due_) {
    redraw_due_ = false;
    Redraw();
  }
}

// After a change of the client area: the grid stays 25 x 48 and the font is
// scaled to the new area. A maximised window shows the grid centred on
// black; any other window takes the size of the grid in the new font, or
// in the old one when no font fits.
void WindowBackend::Relayout() {
  const Uint32 flags = SDL_GetWindowFlags(window_);
  if ((flags & SDL_WINDOW_MINIMIZED) != 0) {
    return;
  }
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  const std::optional<CellSize> cell =
      window::ChooseCell(width, height, [this](CellSize request) {
        return font_->Probe(request);
      });
  if (cell && *cell != font_->cell()) {
    font_->Use(*cell);
  }
  const CellSize now = font_->cell();
  const int grid_width = kColumns * now.width;
  const int grid_height = kRows * now.height;
  if ((flags & SDL_WINDOW_MAXIMIZED) != 0) {
    origin_x_ = std::max(0, (width - grid_width) / 2);
    origin_y_ = std::max(0, (height - grid_height) / 2);
  } else {
    origin_x_ = 0;
    origin_y_ = 0;
    if (width != grid_width || height != grid_height) {
      SDL_SetWindowSize(window_, grid_width, grid_height);
    }
  }
  redraw_due_ = true;
}

void WindowBackend::Redraw() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) {
    return;
  }
  const Rgb& black = kPalette[0];
  SDL_FillRect(surface, nullptr,
               SDL_MapRGB(surface->format, black.r, black.g, black.b));
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      DrawCell(surface, row, column);
    }
  }
  if (mark_ == Mark::kMenu) {
    DrawMenu(surface);
  }
  SDL_UpdateWindowSurface(window_);
}

void WindowBackend::DrawCell(SDL_Surface* surface, int row, int column) {
  const Cell& cell = At(grid_, row, column);
  const bool marked =
      mark_ == Mark::kDragging && window::InRect(selection_, row, column);
  const SDL_Rect box = CellBox(row, column);
  font_->DrawCell(surface, box.x, box.y, cell.ch,
                  marked ? window::MarkedAttribute(cell.attr) : cell.attr);
}

SDL_Rect WindowBackend::CellBox(int row, int column) const {
  const CellSize cell = font_->cell();
  return SDL_Rect{origin_x_ + column * cell.width,
                  origin_y_ + row * cell.height, cell.width, cell.height};
}

CellPos WindowBackend::CellAt(int x, int y) const {
  const CellSize cell = font_->cell();
  const int column = x < origin_x_ ? 0 : (x - origin_x_) / cell.width;
  const int row = y < origin_y_ ? 0 : (y - origin_y_) / cell.height;
  return CellPos{std::clamp(row, 0, kRows - 1),
                 std::clamp(column, 0, kColumns - 1)};
}

// The menu: its item in one row of cells with a blank cell on each side,
// framed by a line of black, kept inside the window.
SDL_Rect WindowBackend::MenuRect() const {
  const CellSize cell = font_->cell();
  const int width = static_cast<int>(kMarkItem.size() + 2) * cell.width + 2;
  const int height = cell.height + 2;
  int client_width = 0;
  int client_height = 0;
  SDL_GetWindowSize(window_, &client_width, &client_height);
  return SDL_Rect{std::max(0, std::min(menu_x_, client_width - width)),
                  std::max(0, std::min(menu_y_, client_height - height)),
                  width, height};
}

void WindowBackend::DrawMenu(SDL_Surface* surface) {
  const SDL_Rect menu = MenuRect();
  const Rgb& frame = kPalette[0];
  SDL_FillRect(surface, &menu,
               SDL_MapRGB(surface->format, frame.r, frame.g, frame.b));
  const CellSize cell = font_->cell();
  const int y = menu.y + 1;
  int x = menu.x + 1;
  font_->DrawCell(surface, x, y, u' ', kMenuColour);
  for (const char c : kMarkItem) {
    x += cell.width;
    font_->DrawCell(surface, x, y, static_cast<char16_t>(c), kMenuColour);
  }
  font_->DrawCell(surface, x + cell.width, y, u' ', kMenuColour);
}

}  // namespace

std::unique_ptr<Backend> MakeWindowBackend() {
  return std::make_unique<WindowBackend>();
}

bool WindowDisplayReachable() {
  const auto set = [](const char* name) {
    const std::optional<std::string> value = platform::GetEnvironment(name);
    return value && !value->empty();
  };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
    return false;
  }
  if (!StartVideo()) {
    return false;
  }
  SDL_Quit();
  return true;
}

}  // namespace updater::screen
