/*
 * Shows a banner over the bottom rows, waits for one key, then blanks those rows; the text is
 * split at each CR into one row per piece.
 */
#include "screen/banner.h"

#include <string>
#include <vector>

#include "screen/screen.h"

namespace updater::screen {

bool MELDUNG(Screen& screen, std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    // Text without CR, or empty text, gives one piece; a trailing CR gives an empty last piece.
    const std::size_t cr = text.find('\r', start);
    if (cr == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, cr - start));
    start = cr + 1;
  }
  const int n = static_cast<int>(pieces.size());
  const int width = screen.LastColumn() + 1;
  for (int i = 1; i <= n; ++i) {
    std::string line = " ";
    line += pieces[static_cast<std::size_t>(i - 1)];
    line.resize(static_cast<std::size_t>(width), ' ');
    // Each row is one blank plus the piece, padded or cut to full width. For 3 pieces on 25 rows
    // they land on rows 22 to 24, and rows above 0 are dropped by Write.
    screen.Write(screen.LastRow() - n + i, 0, line, "+W/R");
  }
  (void)screen.WaitKey();
  const std::string blank(static_cast<std::size_t>(width), ' ');
  for (int i = 1; i <= n; ++i) {
    screen.Write(screen.LastRow() - n + i, 0, blank, "N/N");
  }
  return false;
}

}  // namespace updater::screen
