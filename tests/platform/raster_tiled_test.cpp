// Tiled bitmaps: every raster operation gives the pixels it gives on one
// whole bitmap, drawing survives the tiles leaving memory, the levels show
// what was drawn, and a paint never waits for a tile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/tiled_bitmap.h"
#include "tests/platform/raster_canvas.h"

namespace {

// A picture with something at every pixel, so a tile out of place shows.
COLORREF patternAt(int64_t x, int64_t y) { return RGB(x * 7 + y, y * 5 + (x >> 3), (x ^ y) & 0xFF); }

// Tiles cut from a function of the pixel, averaged for the levels. A gate,
// when given, holds every read until it opens.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  // Starts open, so reads pass straight through unless a test closes the gate.
  bool open = true;
  void wait() {
    std::unique_lock<std::mutex> lock(m);
    // The predicate makes spurious wake-ups harmless, and an open gate returns at once without
    // sleeping.
    cv.wait(lock, [this] { return open; });
  }
  void set(bool o) {
    {
      // The flag is written under the lock so a reader testing the predicate cannot miss the
      // change between its check and its sleep.
      std::lock_guard<std::mutex> lock(m);
      open = o;
    }
    cv.notify_all();
  }
};

// Readers open at once, and the most there ever were.
struct ReaderCount {
  // open goes up in each reader's constructor and down in its destructor, so it counts live
  // readers; most only ever rises, to the largest open value seen.
  std::atomic<int> open{0}, most{0};
};

class PatternReader : public TileReader {
 public:
  PatternReader(Gate* g, ReaderCount* c) : gate(g), count(c) {
    if (count) {
      const int now = ++count->open;
      // Raises most to now unless another reader already set it higher: a failed
      // compare_exchange_weak reloads m, and the loop ends once m >= now or the swap succeeds. For
      // example, with most at 1 and now at 2, one successful swap sets most to 2.
      for (int m = count->most; now > m && !count->most.compare_exchange_weak(m, now);) {
      }
    }
  }
  ~PatternReader() override {
    if (count) --count->open;
  }
  // Box-averages the source rectangle (x, y, w, h) of the pattern into outW x outH pixels. Output
  // column c covers source columns [x + c*w/outW, x + (c+1)*w/outW), and always at least one. For
  // example, with w = 512 and outW = 256, column 3 averages columns x+6 and x+7. When enlarging,
  // with w = 1 and outW = 2, both outputs read column x.
  bool read(int64_t x, int64_t y, int w, int h, int outW, int outH, COLORREF* out, size_t stride) override {
    // A closed gate blocks the read here, which is how the tests make a tile late.
    if (gate) gate->wait();
    for (int r = 0; r < outH; ++r)
      for (int c = 0; c < outW; ++c) {
        // Computed in 64 bits so c*w cannot overflow int on large areas.
        const int64_t x0 = x + int64_t(c) * w / outW, x1 = std::max(x + int64_t(c + 1) * w / outW, x0 + 1);
        const int64_t y0 = y + int64_t(r) * h / outH, y1 = std::max(y + int64_t(r + 1) * h / outH, y0 + 1);
        uint64_t sum[3] = {0, 0, 0};
        for (int64_t sy = y0; sy < y1; ++sy)
          for (int64_t sx = x0; sx < x1; ++sx) {
            const COLORREF p = patternAt(sx, sy);
            sum[0] += GetRValue(p), sum[1] += GetGValue(p), sum[2] += GetBValue(p);
          }
        // The max() above makes each span at least one pixel, so n is never zero.
        const uint64_t n = uint64_t((x1 - x0) * (y1 - y0));
        // Integer division truncates each channel's average.
        out[size_t(r) * stride + size_t(c)] = RGB(sum[0] / n, sum[1] / n, sum[2] / n);
      }
    return true;
  }

 private:
  Gate* gate;
  ReaderCount* count;
};

class PatternSource : public TileSource {
 public:
  explicit PatternSource(Gate* g = nullptr, ReaderCount* c = nullptr) : gate(g), count(c) {}
  // Every reader shares this source's gate and counter, so one Gate or ReaderCount controls or
  // counts all of them.
  std::unique_ptr<TileReader> newReader() override { return std::make_unique<PatternReader>(gate, count); }

 private:
  Gate* gate;
  ReaderCount* count;
};

// The same picture twice: whole, and tiled.
struct Pair {
  int width, height;
  TestCanvas whole;
  // Created before the bitmap, since members are set up in declaration order, and given the tiled
  // bitmap in the constructor body.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap;
  Pair(int w, int h, Gate* gate = nullptr, ReaderCount* count = nullptr)
      : width(w),
        height(h),
        whole(w, h),
        bitmap(newTiledBitmap(w, h, std::make_unique<PatternSource>(gate, count))) {
    // Fills the whole canvas with the same pattern the tiles read, so the two pictures start
    // identical.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) whole.bitmap->row(y)[x] = patternAt(x, y);
    // Selecting the tiled bitmap sends anything drawn on dc to the tiles.
    SelectObject(dc, bitmap);
  }
  ~Pair() {
    // The context goes first, so the bitmap is no longer selected when it is deleted.
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  TiledPixels& tiles() { return *bitmap->tiles; }
  std::vector<COLORREF> tiledPixels() {
    std::vector<COLORREF> out(size_t(width) * height);
    // Reads level 0, the full-size pixels, for the whole picture, with a stride of one picture
    // row.
    tiles().readArea(0, 0, 0, width, height, out.data(), size_t(width), true, false);
    return out;
  }
  size_t differences() {
    std::vector<COLORREF> tiled = tiledPixels();
    size_t n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const bool differs = tiled[size_t(y) * width + x] != whole.bitmap->row(y)[x];
        // Only the first mismatch is reported, to keep failures short; the rest are just counted.
        if (differs && n == 0) ADD_FAILURE() << "first difference at " << x << "," << y;
        n += differs;
      }
    return n;
  }
};

struct Marker {
  TestCanvas canvas{6, 6, RGB(0, 255, 0)};
};

// One drawing, run on a context of either picture.
struct DrawCase {
  const char* name;
  std::function<void(HDC dc)> draw;
};

TEST(TiledBitmap, EveryDrawingGivesThePixelsOfAWholeBitmap) {
  Marker marker;
  TestCanvas screen(320, 240);
  // Red follows x and green follows y, so a misplaced source pixel in a copy from the screen
  // changes the result.
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) screen.bitmap->row(y)[x] = RGB(x, y, 99);
  HPEN thin = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HPEN wide = CreatePen(PS_SOLID, 4, RGB(0, 0, 255));
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  // Each case draws the same thing on both pictures. The coordinates sit on or across tile
  // borders, as the names say, and some leave the 1100 x 700 picture.
  const std::vector<DrawCase> cases = {
      {"fill across four tiles",
       [&](HDC dc) {
         RECT r{200, 200, 600, 300};
         FillRect(dc, &r, brush);
       }},
      {"rectangle with a wide pen on a tile corner",
       [&](HDC dc) {
         SelectObject(dc, wide);
         SelectObject(dc, brush);
         Rectangle(dc, 250, 250, 263, 262);
       }},
      {"thin line across the picture and off it",
       [&](HDC dc) {
         SelectObject(dc, thin);
         // The points run from above-left of the picture to well past its right edge, so the line
         // is clipped on both sides.
         POINT p[3] = {{-40, -30}, {1150, 690}, {5, 699}};
         Polyline(dc, p, 3);
       }},
      {"wide steep line through tile corners",
       [&](HDC dc) {
         SelectObject(dc, wide);
         POINT p[2] = {{256, 0}, {512, 700}};
         Polyline(dc, p, 2);
       }},
      {"pixels at tile edges",
       [&](HDC dc) {
         // 1099 is the last column of the 1100-wide picture.
         for (int x : {0, 255, 256, 1099}) SetPixel(dc, x, 511, RGB(1, 2, 3));
       }},
      {"a label over a tile edge",
       [&](HDC dc) {
         SetTextColor(dc, RGB(255, 255, 0));
         SetBkMode(dc, TRANSPARENT);
         RECT r{220, 500, 320, 520};
         // The text runs across the edge named in the case, and the transparent mode leaves the
         // pixels between glyphs as they were.
         DrawTextW(dc, u"Port Kestra", -1, &r, 0);
       }},
      {"markers on a tile corner and the picture's edge",
       [&](HDC dc) {
         BitBlt(dc, 253, 253, 6, 6, marker.canvas.dc, 0, 0, SRCCOPY);
         // At 1097, 697 the 6 x 6 marker overhangs the right and bottom edges by three pixels,
         // which must be clipped.
         BitBlt(dc, 1097, 697, 6, 6, marker.canvas.dc, 0, 0, SRCCOPY);
       }},
      {"the screen burnt back, enlarged and inverted",
       [&](HDC dc) { StretchBlt(dc, 100, 90, 700, 500, screen.dc, 20, 20, 300, 200, NOTSRCCOPY); }},
      {"the screen burnt back, shrunk",
       [&](HDC dc) { StretchBlt(dc, 300, 300, 150, 100, screen.dc, 0, 0, 300, 200, SRCCOPY); }},
      {"blackness", [&](HDC dc) { BitBlt(dc, 500, -10, 300, 400, nullptr, 0, 0, BLACKNESS); }},
      {"a copy within the picture, overlapping",
       [&](HDC dc) { BitBlt(dc, 100, 100, 600, 400, dc, 200, 150, SRCCOPY); }},
      {"a mirrored copy within the picture",
       [&](HDC dc) { StretchBlt(dc, 0, 0, 512, 300, dc, 600, 300, -512, 300, SRCCOPY); }},
  };
  for (const DrawCase& c : cases) {
    // A fresh pair for each case, so no case sees another's drawing.
    Pair pair(1100, 700);
    c.draw(pair.whole.dc);
    c.draw(pair.dc);
    // The tiled result is read back pixel by pixel and compared with the whole canvas.
    EXPECT_EQ(pair.differences(), 0u) << c.name;
  }
  // Freed only after every pair, whose contexts had them selected, has been destroyed.
  DeleteObject(thin);
  DeleteObject(wide);
  DeleteObject(brush);
}

TEST(TiledBitmap, CopiesFromItGiveThePixelsOfAWholeBitmap) {
  struct ReadCase {
    const char* name;
    // A destination rectangle, then a source rectangle in the picture; a negative sw mirrors.
    int x, y, w, h, sx, sy, sw, sh;
    DWORD rop;
  };
  const ReadCase cases[] = {
      {"zoom 1 over tile edges", 0, 0, 320, 240, 200, 130, 320, 240, SRCCOPY},
      {"zoom 2 enlarges", 0, 0, 320, 240, 250, 250, 160, 120, SRCCOPY},
      {"off the picture's corner", 0, 0, 320, 240, -100, 600, 320, 240, NOTSRCCOPY},
      {"mirrored", 0, 0, 320, 240, 700, 100, -320, 240, SRCCOPY},
      {"uneven shrink, nearest", 0, 0, 320, 240, 0, 0, 1000, 700, SRCCOPY},
  };
  for (const ReadCase& c : cases) {
    Pair pair(1100, 700);
    // Both targets start in the same odd colour, so pixels a copy leaves unwritten, such as those
    // from off the picture, must match too.
    TestCanvas fromWhole(320, 240, 0x00ABCDEF), fromTiled(320, 240, 0x00ABCDEF);
    StretchBlt(fromWhole.dc, c.x, c.y, c.w, c.h, pair.whole.dc, c.sx, c.sy, c.sw, c.sh, c.rop);
    StretchBlt(fromTiled.dc, c.x, c.y, c.w, c.h, pair.dc, c.sx, c.sy, c.sw, c.sh, c.rop);
    // An exact comparison of every pixel.
    EXPECT_TRUE(fromWhole.bitmap->pixels == fromTiled.bitmap->pixels) << c.name;
  }
  // Halftone shrinks by 2 and 4 read the half and quarter levels: within a
  // rounding of the averages over the whole picture.
  for (int k : {2, 4}) {
    Pair pair(1100, 700);
    TestCanvas fromWhole(200, 150), fromTiled(200, 150);
    SetStretchBltMode(fromWhole.dc, HALFTONE);
    SetStretchBltMode(fromTiled.dc, HALFTONE);
    // For k = 2 the source is 400 x 300 from (64, 32); for k = 4 it is 800 x 600, still inside the
    // 1100 x 700 picture.
    StretchBlt(fromWhole.dc, 0, 0, 200, 150, pair.whole.dc, 64, 32, 200 * k, 150 * k, SRCCOPY);
    StretchBlt(fromTiled.dc, 0, 0, 200, 150, pair.dc, 64, 32, 200 * k, 150 * k, SRCCOPY);
    int worst = 0;
    // The shifts 0, 8 and 16 take the red, green and blue bytes of each COLORREF.
    for (size_t i = 0; i < fromWhole.bitmap->pixels.size(); ++i)
      for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(int((fromWhole.bitmap->pixels[i] >> shift) & 0xFF) -
                                         int((fromTiled.bitmap->pixels[i] >> shift) & 0xFF)));
    EXPECT_LE(worst, 2) << "shrink by " << k;
  }
}

// A turned copy reads the part of the map it turns: the same pixels as from
// the whole picture, across tiles and off the picture's edge; shrinking, the
// level of its shrink, within a rounding of the turned average.
TEST(TiledBitmap, TurnedCopiesFromItGiveThePixelsOfAWholeBitmap) {
  struct TurnCase {
    const char* name;
    // The destination parallelogram as PlgBlt takes it: its upper-left, upper-right and lower-left
    // corners.
    POINT points[3];
    int sx, sy, sw, sh;
    int mode;
  };
  const TurnCase cases[] = {
      {"30 degrees over tile corners, blended",
       {{100, -60}, {446, 140}, {-100, 286}},
       200,
       150,
       400,
       400,
       HALFTONE},
      {"a quarter turn", {{300, 0}, {300, 400}, {-100, 0}}, 250, 200, 400, 400, COLORONCOLOR},
      {"past the picture's corner, nearest",
       {{0, 0}, {300, 100}, {-80, 240}},
       900,
       500,
       400,
       400,
       COLORONCOLOR},
  };
  for (const TurnCase& c : cases) {
    Pair pair(1100, 700);
    TestCanvas fromWhole(320, 240, 0x00ABCDEF), fromTiled(320, 240, 0x00ABCDEF);
    SetStretchBltMode(fromWhole.dc, c.mode);
    SetStretchBltMode(fromTiled.dc, c.mode);
    // With no mask, PlgBlt copies every pixel that lands inside the parallelogram.
    ASSERT_TRUE(PlgBlt(fromWhole.dc, c.points, pair.whole.dc, c.sx, c.sy, c.sw, c.sh, nullptr, 0, 0));
    ASSERT_TRUE(PlgBlt(fromTiled.dc, c.points, pair.dc, c.sx, c.sy, c.sw, c.sh, nullptr, 0, 0));
    EXPECT_TRUE(fromWhole.bitmap->pixels == fromTiled.bitmap->pixels) << c.name;
    // Fewer than 71800 of the 76800 pixels keep the starting colour, so each copy must have
    // written at least 5000, and two empty results cannot pass as equal.
    EXPECT_LT(fromTiled.pixelsOf(0x00ABCDEF).size(), size_t(320 * 240 - 5000)) << c.name;
  }
  // Turned 30 degrees and shrunk by a little more than 2: each pixel the
  // half level's blend.
  Pair pair(1100, 700);
  TestCanvas shrunk(200, 150, 0x00ABCDEF);
  SetStretchBltMode(shrunk.dc, HALFTONE);
  // The 400-pixel source width maps to (170, 98), about 196 pixels long, and the 200-pixel height
  // to (-49, 85), about 98, so each shrinks by about 2.04. atan(98/170) is about 30 degrees.
  const POINT half[3] = {{0, 0}, {170, 98}, {-49, 85}};  // 400 x 200 source pixels from (300, 200)
  ASSERT_TRUE(PlgBlt(shrunk.dc, half, pair.dc, 300, 200, 400, 200, nullptr, 0, 0));
  // Level 1 halves the 1100 x 700 picture to 550 x 350.
  std::vector<COLORREF> level(550 * 350);
  pair.tiles().readArea(1, 0, 0, 550, 350, level.data(), 550, true, false);
  // The destination step for one source pixel along the source width (ax, ay) and along its height
  // (bx, by); det is that matrix's determinant.
  const double ax = 170.0 / 400, ay = 98.0 / 400, bx = -49.0 / 200, by = 85.0 / 200;
  const double det = ax * by - bx * ay;
  int worst = 0, compared = 0;
  for (int y = 10; y < 80; ++y)
    for (int x = 60; x < 140; ++x) {
      // Pixels outside the parallelogram keep the starting colour and are skipped.
      if (shrunk.at(x, y) == 0x00ABCDEF) continue;
      // The pixel's centre on the half level, and the level's pixels around it.
      const double dx = x + 0.5, dy = y + 0.5;
      // Inverts the matrix to map the destination pixel's centre back to a source pixel; halving
      // it gives the half level's pixel. Across this window u and v stay near 300 to 700 and 200
      // to 400, so lx and ly with their neighbours stay inside the 550 x 350 level.
      const double u = 300 + (by * dx - bx * dy) / det, v = 200 + (-ay * dx + ax * dy) / det;
      const int lx = int(u / 2), ly = int(v / 2);
      ++compared;
      for (int shift : {0, 8, 16}) {
        int lo = 255, hi = 0;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) {
            const int c = int((level[size_t(ly + j) * 550 + size_t(lx + i)] >> shift) & 0xFF);
            lo = std::min(lo, c), hi = std::max(hi, c);
          }
        const int got = int((shrunk.at(x, y) >> shift) & 0xFF);
        // A value within the range of the nine level pixels around the point counts as no error;
        // otherwise worst records how far outside the range it falls.
        worst = std::max({worst, lo - got, got - hi});
      }
    }
  // Ensures the window really landed on the copy, not only on the skipped background.
  EXPECT_GT(compared, 1500);
  EXPECT_LE(worst, 1);
}

TEST(TiledBitmap, DrawingComesBackAfterItsTilesLeaveMemoryAndGoesWithDiscard) {
  // 3000 x 2000 needs far more tiles than the budget below allows.
  Pair pair(3000, 2000);
  // Room for four tiles of 4-byte pixels.
  pair.tiles().setCacheBudget(4 * kTileSide * kTileSide * 4);
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 0, 255));
  // The same drawing goes on both contexts, so the whole canvas holds the expected result.
  for (HDC dc : {pair.whole.dc, pair.dc}) {
    SelectObject(dc, pen);
    POINT p[2] = {{10, 10}, {2990, 1990}};
    Polyline(dc, p, 2);
    // Drawing what is there already changes nothing.
    BitBlt(dc, 1000, 100, 600, 300, pair.whole.dc, 1000, 100, SRCCOPY);
  }
  // The diagonal touches many more tiles than this, so tiles must have left memory while it was
  // drawn.
  EXPECT_LT(pair.tiles().residentBytes(), size_t(6) * kTileSide * kTileSide * 4);
  // Every pixel, including those of evicted tiles, must come back with its drawing.
  EXPECT_EQ(pair.differences(), 0u);
  const size_t drawn = pair.tiles().drawnTiles();
  EXPECT_GE(drawn, 12u);
  // The same-pixel copy above must add no drawn tiles beyond those on the line.
  EXPECT_LE(drawn, 24u);  // the tiles along the diagonal only
  pair.tiles().discardDrawing();
  EXPECT_EQ(pair.tiles().drawnTiles(), 0u);
  std::vector<COLORREF> back = pair.tiledPixels();
  // The line from (10, 10) to (2990, 1990) passes through (1500, 1000), since 10 + 1490 ×
  // 1980/2980 ≈ 1000, so after the discard a pixel that had been drawn over shows the pattern
  // again, as does the line's starting point below.
  EXPECT_EQ(back[size_t(1000) * 3000 + 1500], patternAt(1500, 1000));
  EXPECT_EQ(back[size_t(10) * 3000 + 10], patternAt(10, 10));
  DeleteObject(pen);
}

TEST(TiledBitmap, TheHalfAndQuarterLevelsShowWhatWasDrawn) {
  Pair pair(2048, 2048);
  std::vector<COLORREF> level(64 * 64);
  // Read the levels first, so they are in memory when the drawing comes.
  pair.tiles().readArea(1, 0, 0, 64, 64, level.data(), 64, true, false);
  // Both squares are 64 pixels on a side; the black one starts at 1024, 1024.
  RECT white{0, 0, 64, 64};
  FillRect(pair.dc, &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  RECT black{1024, 1024, 1088, 1088};
  FillRect(pair.dc, &black, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // 32 x 32 on the half level covers exactly the white 64 x 64 square.
  pair.tiles().readArea(1, 0, 0, 32, 32, level.data(), 32, true, false);
  EXPECT_EQ(level[0], 0x00FFFFFFu);
  EXPECT_EQ(level[31 * 32 + 31], 0x00FFFFFFu);
  // On the quarter level the black square spans 1024/4 = 256 to 1088/4 = 272, so 16 x 16 from
  // (256, 256) covers it exactly.
  pair.tiles().readArea(2, 256, 256, 16, 16, level.data(), 16, true, false);
  EXPECT_EQ(level[0], 0u);
  EXPECT_EQ(level[15 * 16 + 15], 0u);
  // Quarter-level pixel (272, 256) covers full-size columns 1088 to 1091, just right of the black
  // square, so it must not be black.
  pair.tiles().readArea(2, 272, 256, 1, 1, level.data(), 1, true, false);
  EXPECT_NE(level[0], 0u);
}

TEST(TiledBitmap, APaintNeverWaitsAndATileComingInWakesTheLoop) {
  Gate gate;
  Pair pair(4000, 4000, &gate);
  // Static so that the capture-less lambda below can reach it; it is reset because a static
  // outlives one run of the test.
  static std::atomic<int> wakes{0};
  wakes = 0;
  setTileArrivalWake([] { ++wakes; });
  // Set so the paint below returns without waiting for tiles, as the check at once after it needs.
  setTiledPaintsWait(false);
  // From here every tile read blocks.
  gate.set(false);
  // A window's context: the paint's copy shows the background for tiles not in.
  TestCanvas screen(320, 240);
  DcObject windowDc = *screen.dc;
  // The handle is only the canvas's address, cast to mark this context as belonging to a window.
  windowDc.window = reinterpret_cast<HWND>(&screen);
  StretchBlt(&windowDc, 0, 0, 320, 240, pair.dc, 2000, 2000, 320, 240, SRCCOPY);
  // The tiles behind this area are still held at the gate.
  EXPECT_EQ(screen.at(10, 10), kTileBackground);
  gate.set(true);
  // Polls for up to 500 × 2 ms, about a second, for a tile arrival to call the wake.
  for (int i = 0; i < 500 && wakes == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_GT(wakes.load(), 0);
  // At zoom 1, screen pixel (10, 10) shows picture pixel (2010, 2010), and (319, 239) shows (2319,
  // 2239); the loop repaints until both have arrived.
  for (int i = 0; i < 500 && (screen.at(10, 10) != patternAt(2010, 2010) ||
                              screen.at(319, 239) != patternAt(2319, 2239));
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    StretchBlt(&windowDc, 0, 0, 320, 240, pair.dc, 2000, 2000, 320, 240, SRCCOPY);
  }
  EXPECT_EQ(screen.at(10, 10), patternAt(2010, 2010));
  EXPECT_EQ(screen.at(319, 239), patternAt(2319, 2239));
  // A context that copies the screen back into the map waits instead.
  gate.set(false);
  // Opens the gate 50 ms later, while the copy below is waiting.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate.set(true);
  });
  // Makes this context wait for pixels, so a single copy must already show the picture from (100,
  // 3000), an area not read before.
  setWaitForPixels(&windowDc, TRUE);
  StretchBlt(&windowDc, 0, 0, 320, 240, pair.dc, 100, 3000, 320, 240, SRCCOPY);
  opener.join();
  EXPECT_EQ(screen.at(0, 0), patternAt(100, 3000));
  // Cleared so no later code calls this test's lambda.
  setTileArrivalWake(nullptr);
}

// Each reader of a real file holds the file's whole tile index: the program
// thread borrows a worker's rather than opening a third.
TEST(TiledBitmap, NoMoreReadersThanWorkersWhateverWaits) {
  ReaderCount count;
  Pair pair(3000, 3000, nullptr, &count);
  TestCanvas screen(1500, 1200);
  for (int y : {0, 1000, 1800}) {
    // Three overlapping 1500 x 1200 reads; the last one, from y = 1800, reaches the picture's
    // bottom row, 1800 + 1199 = 2999.
    StretchBlt(screen.dc, 0, 0, 1500, 1200, pair.dc, 1400, y, 1500, 1200, SRCCOPY);
    EXPECT_EQ(screen.at(1499, 1199), patternAt(2899, y + 1199));
  }
  EXPECT_GE(count.most.load(), 1);
  // However many tiles the reads needed, at most two readers were ever open at once.
  EXPECT_LE(count.most.load(), 2);
}

// One grey everywhere, cheap at any size and level.
class GreySource : public TileSource {
  struct Reader : TileReader {
    // Ignores the source rectangle: any request, at any level, gets the same grey.
    bool read(int64_t, int64_t, int, int, int outW, int outH, COLORREF* out, size_t stride) override {
      for (int r = 0; r < outH; ++r) std::fill_n(out + size_t(r) * stride, outW, RGB(40, 40, 40));
      return true;
    }
  };

 public:
  std::unique_ptr<TileReader> newReader() override { return std::make_unique<Reader>(); }
};

// At 1/128 and 1/256 a pixel averages 16384 and 65536 drawn ones: white
// stays white, its channels never spill into each other.
TEST(TiledBitmap, TheDeepestLevelsShowDrawingInItsOwnColours) {
  // Too large to hold whole; only the grey source's cheap reads make it workable.
  HBITMAP bitmap = newTiledBitmap(70000, 70000, std::make_unique<GreySource>());
  ASSERT_NE(bitmap, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, bitmap);
  TiledPixels& tiles = *bitmap->tiles;
  // The level-8 reads below need at least this depth.
  ASSERT_GE(tiles.deepestLevel(), 8);
  COLORREF deep[2] = {};
  // Reading level 8 before the drawing puts it in memory, so the drawing must update it there.
  tiles.readArea(8, 0, 0, 1, 1, deep, 1, true, false);  // in memory before the drawing
  RECT white{0, 0, 256, 256};
  FillRect(dc, &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  RECT red{256, 0, 512, 256};
  HBRUSH redBrush = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &red, redBrush);
  // On level 7, pixels 0 and 1 cover full-size columns 0 to 127 and 128 to 255, both inside the
  // white square.
  tiles.readArea(7, 0, 0, 2, 1, deep, 2, true, false);
  EXPECT_EQ(deep[0], RGB(255, 255, 255));
  EXPECT_EQ(deep[1], RGB(255, 255, 255));
  // On level 8, pixel 0 is the white square and pixel 1 the red one beside it.
  tiles.readArea(8, 0, 0, 2, 1, deep, 2, true, false);
  EXPECT_EQ(deep[0], RGB(255, 255, 255));
  EXPECT_EQ(deep[1], RGB(255, 0, 0));
  DeleteObject(reinterpret_cast<HGDIOBJ>(redBrush));
  // The context goes before the bitmap it holds.
  DeleteDC(dc);
  DeleteObject(bitmap);
}

}  // namespace
