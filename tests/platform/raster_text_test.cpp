// DrawTextW: where the ink goes, alignment, clipping, background and the
// returned height.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/raster_internal.h"
#include "platform/text_internal.h"
#include "tests/platform/raster_canvas.h"

namespace {

constexpr COLORREF kPaper = 0x00FFFFFF;
constexpr COLORREF kInk = 0x000000FF;
constexpr COLORREF kBack = 0x0000FF00;

struct Box {
  // The bounds start inverted, so empty() holds until a pixel is added. Each added pixel widens
  // the box to include it.
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;  // inclusive
  bool empty() const { return left > right; }
};

Box boxOf(const TestCanvas& canvas, COLORREF colour) {
  Box box;
  for (POINT p : canvas.pixelsOf(colour)) {
    box.left = std::min<int>(box.left, p.x);
    box.right = std::max<int>(box.right, p.x);
    box.top = std::min<int>(box.top, p.y);
    box.bottom = std::max<int>(box.bottom, p.y);
  }
  return box;
}

// The rectangle is taken by value, so any change DrawTextW makes to it does not reach the caller.
// A length of -1 draws up to the terminating zero. The return value is DrawTextW's text height.
int draw(TestCanvas& canvas, const char16_t* text, RECT rect, UINT format, int mode = TRANSPARENT) {
  SetTextColor(canvas.dc, kInk);
  SetBkColor(canvas.dc, kBack);
  SetBkMode(canvas.dc, mode);
  return DrawTextW(canvas.dc, text, -1, &rect, format);
}

// Only paper, ink and (when opaque) background colours: glyphs are one-bit.
void expectOnly(const TestCanvas& canvas, std::initializer_list<COLORREF> colours) {
  // ASSERT_TRUE returns from this function at the first stray colour, so one bad pixel reports
  // once instead of once per pixel.
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x)
      ASSERT_TRUE(std::find(colours.begin(), colours.end(), canvas.at(x, y)) != colours.end())
          << x << "," << y;
}

TEST(RasterText, InkStaysInsideTheRectangle) {
  struct Case {
    const char* name;
    const char16_t* text;
    RECT rect;
    UINT format;
  };
  // The cases cover text that fits, text too wide, a rectangle too short for a line, centring,
  // vertical centring in a 5-pixel band, wrapping, and a rectangle hanging off the bitmap's top
  // left.
  const Case cases[] = {
      {"fits", u"Kestra Wg", {20, 10, 140, 30}, 0},
      {"too long", u"WWWWWWWWWWWWWWWWWWWWWW", {20, 10, 60, 30}, 0},
      {"too low", u"Kestra Wg", {20, 10, 140, 16}, 0},
      {"centred and too long", u"WWWWWWWWWWWWWWWWWWWWWW", {40, 20, 80, 40}, DT_CENTER},
      {"vertically centred in a thin rectangle", u"gjpqy", {10, 20, 100, 25}, DT_VCENTER | DT_SINGLELINE},
      {"wrapped", u"one two three four five six", {10, 5, 60, 40}, DT_WORDBREAK},
      {"partly off the bitmap", u"Kestra Wg", {-10, -5, 30, 8}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int mode : {TRANSPARENT, OPAQUE}) {
      TestCanvas canvas(200, 60, kPaper);
      EXPECT_GT(draw(canvas, c.text, c.rect, c.format, mode), 0);
      const Box ink = boxOf(canvas, kInk);
      ASSERT_FALSE(ink.empty());
      EXPECT_GE(ink.left, c.rect.left);
      EXPECT_GE(ink.top, c.rect.top);
      // The rectangle's right and bottom edges are exclusive, so ink must stop strictly before
      // them.
      EXPECT_LT(ink.right, c.rect.right);
      EXPECT_LT(ink.bottom, c.rect.bottom);
      const Box back = boxOf(canvas, kBack);
      if (mode == TRANSPARENT) {
        EXPECT_TRUE(back.empty());
      } else {
        ASSERT_FALSE(back.empty());
        EXPECT_GE(back.left, c.rect.left);
        EXPECT_GE(back.top, c.rect.top);
        EXPECT_LT(back.right, c.rect.right);
        EXPECT_LT(back.bottom, c.rect.bottom);
      }
      // Any other colour would mean blended edge pixels. Glyph ink here is all or nothing.
      expectOnly(canvas, {kPaper, kInk, kBack});
    }
  }
}

TEST(RasterText, NoClipLetsTheTextRunOn) {
  TestCanvas canvas(200, 40, kPaper);
  // The rectangle is only 20 pixels wide, yet with DT_NOCLIP ink must reach past x = 60.
  draw(canvas, u"WWWWWWWWWW", {10, 10, 30, 30}, DT_NOCLIP);
  EXPECT_GT(boxOf(canvas, kInk).right, 60);
}

TEST(RasterText, OpaqueBackgroundFillsTheTextBox) {
  TestCanvas canvas(200, 40, kPaper);
  const int height = draw(canvas, u"Mile 12", {10, 5, 190, 35}, 0, OPAQUE);
  const Box back = boxOf(canvas, kBack);
  const Box ink = boxOf(canvas, kInk);
  EXPECT_EQ(back.left, 10);
  EXPECT_EQ(back.top, 5);
  // The box is inclusive, so its height is bottom - top + 1, and it must equal the returned line
  // height.
  EXPECT_EQ(back.bottom - back.top + 1, height);
  EXPECT_LT(back.right, 120);  // the text's box, not the rectangle
  EXPECT_GE(ink.left, back.left);
  EXPECT_LE(ink.right, back.right);
  EXPECT_GE(ink.top, back.top);
  EXPECT_LE(ink.bottom, back.bottom);
}

TEST(RasterText, HorizontalAndVerticalPlacement) {
  const RECT rect{0, 0, 200, 60};
  TestCanvas left(200, 60, kPaper);
  draw(left, u"N+E", rect, 0);
  const Box l = boxOf(left, kInk);
  // Left alignment starts the ink within 2 pixels of the left edge and within 4 of the top.
  EXPECT_LE(l.left, 2);
  EXPECT_LE(l.top, 4);

  TestCanvas centred(200, 60, kPaper);
  draw(centred, u"N+E", rect, DT_CENTER);
  const Box c = boxOf(centred, kInk);
  EXPECT_NEAR((c.left + c.right) / 2.0, 100, 2);
  EXPECT_EQ(c.top, l.top);  // centred horizontally, still at the top
  // Centring only moves the text, so the ink width is the same as when left-aligned.
  EXPECT_EQ(c.right - c.left, l.right - l.left);

  TestCanvas right(200, 60, kPaper);
  draw(right, u"N+E", rect, DT_RIGHT);
  EXPECT_GE(boxOf(right, kInk).right, 196);

  TestCanvas middle(200, 60, kPaper);
  // With DT_VCENTER the returned value is measured from the rectangle's top to the bottom of the
  // text. For a line centred in 60 pixels that falls between 30 and 45.
  const int offset = draw(middle, u"N+E", rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  const Box m = boxOf(middle, kInk);
  EXPECT_NEAR((m.left + m.right) / 2.0, 100, 2);
  EXPECT_NEAR((m.top + m.bottom) / 2.0, 30, 3);
  EXPECT_GT(offset, 30);  // from the rectangle's top to the bottom of the text
  EXPECT_LT(offset, 45);
}

TEST(RasterText, HeightCountsLines) {
  TestCanvas canvas(200, 100, kPaper);
  // One line is 11 to 16 pixels high, and every other height here must be a whole multiple of it.
  const int one = draw(canvas, u"one line", {0, 0, 200, 100}, 0);
  EXPECT_GE(one, 11);
  EXPECT_LE(one, 16);
  EXPECT_EQ(draw(canvas, u"two\nlines", {0, 0, 200, 100}, 0), 2 * one);
  // "\r\n" counts as one break and a trailing newline adds no line. DT_SINGLELINE ignores breaks.
  // Wrapping at width 60 makes three lines, and a single word wider than the rectangle stays on
  // one line.
  EXPECT_EQ(draw(canvas, u"two\r\nlines\n", {0, 0, 200, 100}, 0), 2 * one);
  EXPECT_EQ(draw(canvas, u"two\nlines", {0, 0, 200, 100}, DT_SINGLELINE), one);
  EXPECT_EQ(draw(canvas, u"a few words that wrap", {0, 0, 60, 100}, DT_WORDBREAK), 3 * one);
  EXPECT_EQ(draw(canvas, u"a few words that wrap", {0, 0, 60, 100}, 0), one);
  EXPECT_EQ(draw(canvas, u"unbreakable", {0, 0, 10, 100}, DT_WORDBREAK), one);
}

TEST(RasterText, LengthLimitsTheText) {
  TestCanvas whole(200, 30, kPaper);
  draw(whole, u"Hello", {0, 0, 200, 30}, 0);
  TestCanvas part(200, 30, kPaper);
  RECT rect{0, 0, 200, 30};
  SetTextColor(part.dc, kInk);
  SetBkMode(part.dc, TRANSPARENT);
  // A length of 2 draws only "He", so its ink ends more than 10 pixels before that of the whole
  // word. A length of 0 returns 0.
  EXPECT_GT(DrawTextW(part.dc, u"Hello", 2, &rect, 0), 0);
  EXPECT_LT(boxOf(part, kInk).right, boxOf(whole, kInk).right - 10);
  EXPECT_EQ(DrawTextW(part.dc, u"Hello", 0, &rect, 0), 0);
}

TEST(RasterText, NothingToDrawOnOrWithDrawsNothing) {
  TestCanvas canvas(40, 20, kPaper);
  RECT rect{0, 0, 40, 20};
  // Empty text, a null device context, null text and a null rectangle each return 0 and leave
  // every pixel as paper.
  EXPECT_EQ(draw(canvas, u"", rect, 0, OPAQUE), 0);
  EXPECT_EQ(DrawTextW(nullptr, u"x", -1, &rect, 0), 0);
  EXPECT_EQ(DrawTextW(canvas.dc, nullptr, -1, &rect, 0), 0);
  EXPECT_EQ(DrawTextW(canvas.dc, u"x", -1, nullptr, 0), 0);
  EXPECT_EQ(canvas.pixelsOf(kPaper).size(), 40u * 20u);
  HDC bare = CreateCompatibleDC(nullptr);
  // A device context with no bitmap selected still returns a height, though there is nothing to
  // draw on.
  EXPECT_GT(DrawTextW(bare, u"no bitmap", -1, &rect, 0), 0);
  DeleteDC(bare);
  RECT far{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  // A rectangle spanning the whole int range, centred both ways, must still return a positive
  // height.
  EXPECT_GT(draw(canvas, u"huge rectangle", far, DT_CENTER | DT_VCENTER | DT_SINGLELINE, OPAQUE), 0);
}

// Ink of one character drawn alone at the top left, as a string of 0/1 rows.
std::string inkOf(const char16_t* text) {
  // The 40x20 canvas is flattened into 800 characters of '1' for ink and '0' for anything else.
  // Equal strings mean identical ink.
  TestCanvas canvas(40, 20, kPaper);
  draw(canvas, text, {0, 0, 40, 20}, 0);
  std::string rows;
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) rows += canvas.at(x, y) == kInk ? '1' : '0';
  return rows;
}

// Scripts DejaVu Sans lacks come from a face that has them, each character on
// its own; what DejaVu Sans has stays DejaVu Sans.
TEST(RasterText, MissingCharactersComeFromAFallbackFace) {
  // fc-list asks fontconfig for a family covering a CJK ideograph, a katakana and a hangul code
  // point. The test is skipped when none is installed.
  if (std::system("fc-list ':charset=4e2d ac00 30ab' family | grep -q .") != 0)
    GTEST_SKIP() << "no font for Chinese, Japanese and Korean is installed";
  // A character no font has draws DejaVu Sans's box; the box is what a lacking
  // face would give every one of the others.
  const std::string box = inkOf(u"\U0010FFFD");
  // Two CJK ideographs, a katakana, a hiragana and two hangul syllables. Each must draw ink that
  // differs from the box and from every character before it.
  const char16_t* scripts[] = {u"\u4E2D", u"\u6587", u"\u30AB", u"\u3042", u"\uAC00", u"\uD55C"};
  std::vector<std::string> seen;
  for (const char16_t* c : scripts) {
    const std::string ink = inkOf(c);
    EXPECT_NE(ink.find('1'), std::string::npos);
    EXPECT_NE(ink, box);
    for (const std::string& other : seen) EXPECT_NE(ink, other);
    seen.push_back(ink);
  }
  // In a mixed label the Latin part is drawn as on its own, the CJK part after it.
  TestCanvas latin(120, 20, kPaper), mixed(120, 20, kPaper);
  draw(latin, u"Kestra", {0, 0, 120, 20}, 0);
  draw(mixed, u"Kestra\u4E2D\u6587", {0, 0, 120, 20}, 0);
  const Box latinInk = boxOf(latin, kInk);
  // Up to the last ink column of the Latin-only label, the mixed label must match it pixel for
  // pixel.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x <= latinInk.right; ++x) ASSERT_EQ(mixed.at(x, y), latin.at(x, y)) << x << "," << y;
  // The CJK characters must add ink at least 10 pixels past where the Latin text ends.
  EXPECT_GT(boxOf(mixed, kInk).right, latinInk.right + 10);
  expectOnly(mixed, {kPaper, kInk});
}

TEST(RasterText, WithoutAFontNothingIsDrawn) {
  // With a font path that cannot be opened, an opaque draw returns 0 and paints neither ink nor
  // background.
  textUseFontFile("/nonexistent/font.ttf");
  TestCanvas canvas(40, 20, kPaper);
  EXPECT_EQ(draw(canvas, u"x", {0, 0, 40, 20}, 0, OPAQUE), 0);
  EXPECT_EQ(canvas.pixelsOf(kPaper).size(), 40u * 20u);
  // After textUseFontFile(""), drawing must work again, which also leaves the font state usable
  // for later tests.
  textUseFontFile("");
  EXPECT_GT(draw(canvas, u"x", {0, 0, 40, 20}, 0, OPAQUE), 0);
}

// Glyphs written a word of ink bits a row give the very pixels of a test on
// every pixel: labels as the map draws them, cut at every side of the
// rectangle and of the bitmap, aligned, on several lines, opaque, and at sizes
// whose glyphs are wider than a word.
TEST(RasterText, WordRowsDrawWhatPixelTestsDraw) {
  const char16_t* texts[] = {u"Point 123", u"Kestra Wg", u"\u00C6r\u00F8 \u00E9t\u00E9 %&@", u"two\nlines",
                             u"a long label that wraps"};
  const RECT rects[] = {{4, 4, 84, 19},   {-7, 3, 73, 18}, {30, -6, 110, 9},      {50, 30, 130, 45},
                        {20, 10, 26, 40}, {0, 0, 120, 48}, {-200, -200, 400, 400}};
  const UINT formats[] = {0, DT_CENTER, DT_RIGHT, DT_SINGLELINE | DT_VCENTER, DT_WORDBREAK, DT_NOCLIP};
  // Three sizes times 5 texts, 7 rectangles, 6 formats and 2 modes gives 1260 pairs. Each pair is
  // drawn once by word rows and once pixel by pixel, and the two must be identical.
  for (int height : {11, 17, 90})
    for (const char16_t* text : texts)
      for (const RECT& rect : rects)
        for (UINT format : formats)
          for (int mode : {TRANSPARENT, OPAQUE}) {
            FontObject font;
            font.pixelHeight = height;
            std::vector<COLORREF> drawn[2];
            for (bool pixelByPixel : {false, true}) {
              TestCanvas canvas(100, 40, kPaper);
              // The FontObject lives on the stack, so the device context's pointer to it is
              // cleared after the draw, before the font goes out of scope.
              canvas.dc->font = &font;
              // Pixel-by-pixel drawing is switched off again right after each draw, so the next
              // draw and later tests use word rows.
              textPixelByPixel(pixelByPixel);
              draw(canvas, text, rect, format, mode);
              textPixelByPixel(false);
              canvas.dc->font = nullptr;
              // Results are stored under index pixelByPixel, so drawn[1] holds the pixel-by-pixel
              // result.
              drawn[pixelByPixel] = canvas.bitmap->pixels;
            }
            ASSERT_EQ(drawn[0], drawn[1]) << "height " << height << " format " << format << " mode " << mode
                                          << " rect " << rect.left << "," << rect.top;
          }
}

}  // namespace
