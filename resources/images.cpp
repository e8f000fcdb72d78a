// Icon 101 and the four marker bitmaps 114, 121, 122 and 124.
#include <array>

#include "core/command_ids.h"
#include "resources/resource_data.h"

namespace {

// Builds a W by H pixel array at compile time, with every pixel in the one colour. W and H must
// equal the width and height the bitmap table gives for it.
template <int W, int H>
constexpr std::array<COLORREF, W * H> solid(COLORREF colour) {
  std::array<COLORREF, W * H> pixels{};
  pixels.fill(colour);
  return pixels;
}

constexpr COLORREF green = RGB(0, 255, 0);
constexpr COLORREF red = RGB(255, 0, 0);
// Fix markers are green and no-fix markers red, each in a 6 by 6 and a 2 by 2 size.
constexpr auto fixMarker = solid<6, 6>(green);
constexpr auto noFixMarker = solid<6, 6>(red);
constexpr auto fixMarkerSmall = solid<2, 2>(green);
constexpr auto noFixMarkerSmall = solid<2, 2>(red);

// A compass face with its needle pointing north.
constexpr const char* iconArt[32] = {
    "................................", "...........##########...........",
    "........###oooo##oooo###........", ".......##oooooo##oooooo##.......",
    "......##ooooooo##ooooooo##......", ".....#oooooooooRRooooooooo#.....",
    "....#ooooooooooRRoooooooooo#....", "...##ooooooooooRRoooooooooo##...",
    "..##oooooooooooRRooooooooooo##..", "..#oooooooooooRRRRooooooooooo#..",
    "..#oooooooooooRRRRooooooooooo#..", ".#ooooooooooooRRRRoooooooooooo#.",
    ".#oooooooooooRRRRRRooooooooooo#.", ".#oooooooooooRRRRRRooooooooooo#.",
    ".#oooooooooooRR##RRooooooooooo#.", ".####ooooooooR####Roooooooo####.",
    ".####ooooooooW####Woooooooo####.", ".#oooooooooooWW##WWooooooooooo#.",
    ".#oooooooooooWWWWWWooooooooooo#.", ".#oooooooooooWWWWWWooooooooooo#.",
    ".#ooooooooooooWWWWoooooooooooo#.", "..#oooooooooooWWWWooooooooooo#..",
    "..#oooooooooooWWWWooooooooooo#..", "..##oooooooooooWWooooooooooo##..",
    "...##ooooooooooWWoooooooooo##...", "....#ooooooooooWWoooooooooo#....",
    ".....#oooooooooWWooooooooo#.....", "......##ooooooo##ooooooo##......",
    ".......##oooooo##oooooo##.......", "........###oooo##oooo###........",
    "...........##########...........", "................................",
};

// Any character outside the four listed, the art's '.' included, paints white.
constexpr COLORREF iconColour(char c) {
  switch (c) {
    case '#': return RGB(24, 40, 72);     // rim, ticks and pivot
    case 'o': return RGB(120, 180, 230);  // face
    case 'R': return RGB(220, 30, 30);    // north half of the needle
    case 'W': return RGB(250, 250, 250);  // south half
    default: return RGB(255, 255, 255);   // background
  }
}

// Row-major from the top: art row y, column x lands at y * 32 + x. So each of the 32 art strings
// must hold at least 32 characters.
constexpr std::array<COLORREF, 32 * 32> paintIcon() {
  std::array<COLORREF, 32 * 32> pixels{};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) pixels[y * 32 + x] = iconColour(iconArt[y][x]);
  return pixels;
}
// The icon's pixels are computed at compile time.
constexpr auto icon = paintIcon();

}  // namespace

// Each entry's width and height must equal the solid<W, H> arguments of the array it points to,
// because only the pointer carries the pixels.
const ImageResource kestraBitmaps[4] = {
    {IDB_FIX_SMALL, {2, 2, fixMarkerSmall.data()}},
    {IDB_NOFIX_SMALL, {2, 2, noFixMarkerSmall.data()}},
    {IDB_FIX, {6, 6, fixMarker.data()}},
    {IDB_NOFIX, {6, 6, noFixMarker.data()}},
};

const ImageResource kestraIcons[1] = {
    {IDI_KESTRA, {32, 32, icon.data()}},
};
