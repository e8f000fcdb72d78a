// The relief drawing, checked by canvas pixels on synthetic tiles.
#include <algorithm>

#include "map/map_projection.h"
#include "terrain_fixture.h"

namespace {

COLORREF paper(int, int) { return white; }

// A colour of its own for every canvas position up to 1024 × 1024.
COLORREF positionColour(int x, int y) {
  return RGB(x & 0xFF, y & 0xFF, 0x80 | ((x >> 8) & 3) | (((y >> 8) & 3) << 2));
}

// Heights rising 100 m per step along t from t = 400 on: steep enough that at
// every eye angle a cell's far corner lies lower than its near corner by more
// than cosE, so nothing faces a viewer looking up the slope's fall line.
int16_t steep(int t) { return int16_t(std::clamp(100 * (t - 400), 0, 32700)); }

// Tiles on which no cell faces a viewer looking in direction 1 .. 4, for a
// window around rows and columns 480 .. 720.
int16_t facingAway(int direction, int r, int k) {
  switch (direction) {
    case 1: return steep(r);
    case 2: return steep(1200 - k);
    case 3: return steep(1200 - r);
    default: return steep(k);
  }
}

bool inside(const RECT& rect, int x, int y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

class Relief : public TerrainTest {
 protected:
  // The overview's own calibration on a 600 × 600 canvas, view centre (300, 300).
  void overviewCanvas(const SampleFn& tile, COLORREF (*fill)(int, int) = paper) {
    loadTile(tile);
    useCanvas(600, 600, overviewCalibration(45, 6), fill);
    viewState.centerX = 300;
    viewState.centerY = 300;
  }
  void draw() { ASSERT_TRUE(drawTerrainView()); }

  // Label rectangles of the last drawing, where text may cover cells.
  std::vector<RECT> labelRects() {
    TerrainFrame f;
    terrainFrame(f);
    int zoom = terrainView.terrainZoom;
    float yc = float(120 * zoom) * f.cosE + float(f.top);
    return {RECT{f.left + 114 * zoom, f.top + 1, f.left + 126 * zoom, f.top + 16},
            RECT{f.left + 120 * zoom - 6, int(yc - 6.0f), f.left + 120 * zoom + 6, int(yc + 6.0f)}};
  }
  bool onLabel(int x, int y) {
    for (const RECT& r : labelRects())
      if (inside(r, x, y)) return true;
    return false;
  }
  int countPixels(COLORREF colour, int width, int height) {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += pixel(x, y) == colour;
    return n;
  }
  // The black box spans exactly [x0, x0 + w) × [y0, y0 + h): black inside,
  // the canvas colour on the ring around it.
  void expectBlackBox(int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) ASSERT_EQ(pixel(x, y), black) << x << "," << y;
    for (int x = x0; x < x0 + w; ++x) {
      EXPECT_NE(pixel(x, y0 - 1), black) << x;
      EXPECT_NE(pixel(x, y0 + h), black) << x;
    }
    for (int y = y0; y < y0 + h; ++y) {
      EXPECT_NE(pixel(x0 - 1, y), black) << y;
      EXPECT_NE(pixel(x0 + w, y), black) << y;
    }
  }
};

TEST_F(Relief, WindowAndBoxOnTheOverviewOfN45E006) {
  loadTile([](int, int) { return int16_t(0); });
  useCanvas(600, 600, overviewCalibration(45, 6), paper);
  struct Case {
    int centerX, centerY, zoom;
    int row0, col0, left, top;
  };
  const Case cases[] = {
      {300, 300, 1, 482, 480, 180, 240},
      {300, 300, 2, 482, 480, 60, 180},
      {0, 0, 1, -119, -120, -120, -60},
      {599, 599, 1, 1080, 1079, 479, 539},
      // Far off the tile the window keeps about half of itself on it.
      {-5000, 9000, 1, 1080, -120, -5120, 8940},
      {9000, -5000, 1, -120, 1080, 8880, -5060},
  };
  for (const Case& c : cases) {
    viewState.centerX = c.centerX;
    viewState.centerY = c.centerY;
    terrainView.terrainZoom = c.zoom;
    TerrainFrame f;
    ASSERT_TRUE(terrainFrame(f));
    EXPECT_EQ(f.row0, c.row0) << c.centerX << "," << c.centerY;
    EXPECT_EQ(f.col0, c.col0) << c.centerX << "," << c.centerY;
    EXPECT_EQ(f.left, c.left) << c.centerX << "," << c.centerY;
    EXPECT_EQ(f.top, c.top) << c.centerX << "," << c.centerY;
    EXPECT_FLOAT_EQ(f.xs, 0.49958265f);
    EXPECT_FLOAT_EQ(f.ys, -0.49958265f);
  }
}

TEST_F(Relief, BoxIsClearedToTheEyeAngleAndZoom) {
  struct Case {
    float eye;
    int zoom;
    int left, top, width, height;
  };
  // A 2000 × 1000 canvas, one pixel per grid step, centre (1000, 500).
  const Case cases[] = {
      {60, 1, 880, 440, 240, 120},
      {60, 2, 760, 380, 480, 240},
      {75, 8, 40, 251, 1920, 496},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eye);
    SCOPED_TRACE(c.zoom);
    resetProgramState();
    loadTile([](int r, int) { return steep(r); });
    useCanvas(2000, 1000, unitCalibration(45, 6, 400, -100), paper);
    viewState.centerX = 1000;
    viewState.centerY = 500;
    terrainView.eyeAngle = c.eye;
    terrainView.terrainZoom = c.zoom;
    draw();
    expectBlackBox(c.left, c.top, c.width, c.height);
  }
}

TEST_F(Relief, PlanViewShowsEachCellInItsPlaceForEveryDirection) {
  // Looking straight down, cell (N, M) shows the height colour of its
  // north-west sample; later cells cover the one-pixel overlap of earlier ones.
  const int n0 = 50, m0 = 70;
  const COLORREF marker = elevationColour(1000), ground = elevationColour(0);
  struct Case {
    int direction;
    int x, y;  // where the marker's cell stays visible
  };
  const Case cases[] = {
      {1, 180 + m0, 180 + n0},
      {2, 180 + n0, 180 + 240 - m0},
      {3, 180 + 240 - m0, 180 + 240 - n0},
      {4, 180 + 240 - n0, 180 + m0},
  };
  overviewCanvas([&](int r, int k) { return int16_t(r == 482 + n0 && k == 480 + m0 ? 1000 : 0); });
  terrainView.eyeAngle = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    terrainView.viewDirection = c.direction;
    draw();
    EXPECT_EQ(pixel(c.x, c.y), marker);
    EXPECT_EQ(countPixels(marker, 600, 600), 1);
    EXPECT_EQ(pixel(c.x + 3, c.y + 3), ground);
  }
}

TEST_F(Relief, LevelCellsTakeTheShadeOfTheEyeAngleAndHeightScale) {
  const float eyes[] = {0, 30, 45, 60, 75};
  const int shades[3][5] = {{125, 108, 88, 62, 32}, {62, 54, 44, 31, 16}, {31, 27, 22, 15, 8}};
  const int scales[] = {1, 2, 4};
  overviewCanvas([](int, int) { return int16_t(700); });
  terrainView.renderMode = 2;
  for (int s = 0; s < 3; ++s)
    for (int e = 0; e < 5; ++e) {
      SCOPED_TRACE(eyes[e]);
      SCOPED_TRACE(scales[s]);
      terrainView.eyeAngle = eyes[e];
      terrainView.heightScale = scales[s];
      draw();
      TerrainFrame f;
      terrainFrame(f);
      // Level ground at 700 m is lifted by 700 hs above the plane: sample well inside.
      EXPECT_EQ(pixel(230, f.top + 20), grayColour(shades[s][e]));
    }
}

TEST_F(Relief, FlatPlanIsOneUniformShade) {
  overviewCanvas([](int r, int k) { return int16_t((r * 31 + k * 17) % 3000); });
  terrainView.eyeAngle = 0;
  terrainView.renderMode = 2;
  for (int scale : {1, 2, 4}) {
    terrainView.heightScale = scale;
    draw();
    const COLORREF shade = grayColour(125 / scale);
    for (int y = 180; y < 420; ++y) {
      for (int x = 180; x < 420; ++x) {
        if (onLabel(x, y)) continue;
        ASSERT_EQ(pixel(x, y), shade) << x << "," << y << " scale " << scale;
      }
    }
    EXPECT_EQ(pixel(179, 300), white);
    EXPECT_EQ(pixel(420, 300), white);
    EXPECT_EQ(pixel(300, 420), white);
  }
}

TEST_F(Relief, CellsFacingAwayAreSkippedInEveryMode) {
  // 100 m per step: the far corner lies lower than the near one by more than
  // cosE. 40 m per step at 60 degrees is 0.37 grid steps, less than cosE 0.5.
  struct Slope {
    int perStep;
    bool drawn;
  };
  for (Slope slope : {Slope{100, false}, Slope{40, true}}) {
    for (int mode = 1; mode <= 5; ++mode) {
      SCOPED_TRACE(mode);
      SCOPED_TRACE(slope.perStep);
      resetProgramState();
      overviewCanvas([&](int r, int) { return int16_t(std::clamp(slope.perStep * (r - 482), 0, 32700)); },
                     positionColour);
      terrainView.renderMode = mode;
      draw();
      int black = 0;
      for (int y = 240; y < 360; ++y)
        for (int x = 180; x < 420; ++x) black += pixel(x, y) == 0;
      if (slope.drawn) {
        EXPECT_LT(black, 240 * 120);
      } else {
        EXPECT_EQ(black, 240 * 120);
      }
    }
  }
}

TEST_F(Relief, SlopeRisingAwayLooksAlikeFromEveryDirection) {
  // Each tile rises 50 m per step toward the far side of its view (0.47 grid
  // steps at 60 degrees, just under cosE), the same height at the same depth.
  // The cells of the east and south views lie one depth row further, and
  // those of the south and west views one column further right, so north
  // matches west shifted by a column, and east matches south.
  auto depthHeight = [](int depth) { return int16_t(std::max(0, 100 + 50 * (239 - depth))); };
  const SampleFn tiles[4] = {
      [&](int r, int) { return depthHeight(r - 480); },
      [&](int, int k) { return depthHeight(720 - k); },
      [&](int r, int) { return depthHeight(720 - r); },
      [&](int, int k) { return depthHeight(k - 480); },
  };
  const int zoom = 4, width = 1200, height = 1400;
  for (int mode : {2, 5}) {
    SCOPED_TRACE(mode);
    std::vector<COLORREF> pictures[4];
    for (int d = 0; d < 4; ++d) {
      resetProgramState();
      loadTile(tiles[d]);
      useCanvas(width, height, unitCalibration(45, 6, 0, 300), paper);
      viewState.centerX = 600;
      viewState.centerY = 900;
      terrainView.viewDirection = d + 1;
      terrainView.terrainZoom = zoom;
      terrainView.renderMode = mode;
      TerrainFrame f;
      ASSERT_TRUE(terrainFrame(f));
      ASSERT_EQ(f.row0, 480);
      ASSERT_EQ(f.col0, 480);
      ASSERT_EQ(f.left, 120);
      draw();
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pictures[d].push_back(pixel(x, y));
    }
    auto at = [&](int d, int x, int y) { return pictures[d][size_t(y) * width + x]; };
    // The wire triangles of the east and south views do not mirror each other.
    const std::pair<int, int> pairs[] = {{0, 3}, {1, 2}};
    for (auto [a, b] : pairs) {
      if (mode == 5 && a == 1) continue;
      int shaded = 0;
      for (int y = 0; y < height; ++y)
        // Within the cleared box, where both views have it.
        for (int x = 120; x < 120 + 240 * zoom - zoom; ++x) {
          if (onLabel(x, y) || onLabel(x + zoom, y)) continue;
          ASSERT_EQ(at(a, x, y), at(b, x + zoom, y))
              << x << "," << y << " directions " << a + 1 << "," << b + 1;
          shaded += at(a, x, y) != black && at(a, x, y) != white;
        }
      EXPECT_GT(shaded, 10000);
    }
    // The far edge of the north view lies one depth row higher than that of
    // the east view.
    auto firstDrawn = [&](int d) {
      for (int y = 0; y < height; ++y)
        if (at(d, 600, y) != white) return y;
      return -1;
    };
    if (mode == 2) {
      EXPECT_LT(firstDrawn(0), firstDrawn(1));
    }
  }
}

TEST_F(Relief, LabelsAreDrawnWhenNoCellIs) {
  const WCHAR* letters[] = {u"N", u"E", u"S", u"W"};
  for (int direction = 1; direction <= 4; ++direction) {
    SCOPED_TRACE(direction);
    resetProgramState();
    overviewCanvas([&](int r, int k) { return facingAway(direction, r, k); });
    terrainView.viewDirection = direction;
    // The canvas's own text colour is used: set here as shape labels might.
    SetTextColor(mapCanvas.pictureDc, white);
    draw();

    // The same texts drawn alone on black.
    HBITMAP sheet = CreateBitmap(600, 600, 1, 32, nullptr);
    HDC sheetDc = CreateCompatibleDC(nullptr);
    SelectObject(sheetDc, reinterpret_cast<HGDIOBJ>(sheet));
    SetTextColor(sheetDc, white);
    SetBkMode(sheetDc, TRANSPARENT);
    std::vector<RECT> rects = labelRects();
    EXPECT_EQ(rects[0].left, 294);
    EXPECT_EQ(rects[0].top, 241);
    EXPECT_EQ(rects[1].top, 294);
    RECT a = rects[0], b = rects[1];
    DrawTextW(sheetDc, letters[direction - 1], 1, &a, DT_CENTER);
    DrawTextW(sheetDc, u"+", 1, &b, DT_CENTER);

    // Nothing else anywhere: the box is black, the canvas around it untouched.
    int lit = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 600; ++x) {
        bool inBox = x >= 180 && x < 420 && y >= 240 && y < 360;
        COLORREF expected = inBox ? GetPixel(sheetDc, x, y) : white;
        ASSERT_EQ(pixel(x, y), expected) << x << "," << y;
        lit += inBox && expected != black;
      }
    EXPECT_GT(lit, 4);
    DeleteDC(sheetDc);
    DeleteObject(reinterpret_cast<HGDIOBJ>(sheet));
    // The transparent background stays for later drawing on the canvas.
    EXPECT_EQ(SetBkMode(mapCanvas.pictureDc, OPAQUE), TRANSPARENT);
  }
}

TEST_F(Relief, VoidSamplesTakeTheMeanOfTheCellReadBefore) {
  struct Case {
    const char* name;
    SampleFn tile;
    int x, y;
    int16_t shownHeight;
  };
  const int r0 = 482 + 10, k0 = 480 + 20;
  const Case cases[] = {
      // The first cell of a drawing has no cell before it: 0.
      {"first cell", [](int r, int k) { return int16_t(r == 482 && k == 480 ? -32768 : 100); }, 180, 180, 0},
      // The cell before reads 100, 500, its own void (200 from the cell before
      // it) and 100: mean 225.
      {"later cell",
       [](int r, int k) -> int16_t {
         if (r == r0 && k == k0) return -32768;
         if (r == r0 + 1 && k == k0 - 1) return 500;
         return 100;
       },
       180 + 20, 180 + 10, 225},
      {"any negative value", [](int r, int k) { return int16_t(r == 482 && k == 480 ? -1 : 3000); }, 180, 180,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetProgramState();
    overviewCanvas(c.tile);
    terrainView.eyeAngle = 0;
    draw();
    EXPECT_EQ(pixel(c.x, c.y), elevationColour(c.shownHeight));
  }
}

TEST_F(Relief, WindowPartlyOffTheTileSkipsTheCellsOffTheGrid) {
  // The view centre on the tile's north-west corner: the window starts 120
  // rows and columns before the grid.
  loadTile([](int, int) { return int16_t(2000); });
  useCanvas(600, 600, unitCalibration(45, 6, 240, 240), paper);
  viewState.centerX = 240;
  viewState.centerY = 240;
  terrainView.eyeAngle = 0;
  TerrainFrame f;
  ASSERT_TRUE(terrainFrame(f));
  ASSERT_EQ(f.row0, -120);
  ASSERT_EQ(f.col0, -120);
  draw();
  EXPECT_EQ(pixel(120 + 119, 120 + 119), black);
  EXPECT_EQ(pixel(120 + 120, 120 + 120), elevationColour(2000));
  EXPECT_EQ(pixel(120 + 200, 120 + 130), elevationColour(2000));
  EXPECT_EQ(pixel(120 + 130, 120 + 60), black);
  EXPECT_EQ(pixel(120 + 60, 120 + 130), black);
}

TEST_F(Relief, TextureDrapesTheMapOverTheCells) {
  // One canvas pixel per grid step: the texture is the window's own area of
  // the map, turned south up, so the plan view shows the map one row lower.
  loadTile([](int, int) { return int16_t(0); });
  useCanvas(800, 800, unitCalibration(45, 6, -200, -200), positionColour);
  viewState.centerX = 400;
  viewState.centerY = 400;
  terrainView.eyeAngle = 0;
  terrainView.renderMode = 4;
  TerrainFrame f;
  ASSERT_TRUE(terrainFrame(f));
  ASSERT_EQ(f.row0, 480);
  ASSERT_EQ(f.col0, 480);
  ASSERT_EQ(f.xs, 1.0f);
  ASSERT_EQ(f.ys, -1.0f);
  draw();
  for (int n = 0; n < 239; ++n)
    for (int m = 0; m < 239; ++m) {
      int x = 280 + m, y = 280 + n;
      if (onLabel(x, y)) continue;
      // The window's first row lies beyond the texture and takes its last row.
      int mapRow = n == 0 ? 280 : 279 + n;
      ASSERT_EQ(pixel(x, y), positionColour(x, mapRow)) << m << "," << n;
    }
  // At zoom 2 the first row's cells are three rows high: all of them take the
  // texture's last row, none is left black.
  terrainView.terrainZoom = 2;
  draw();
  for (int m = 0; m < 239; ++m)
    for (int y = 160; y < 162; ++y) {
      if (onLabel(160 + 2 * m, y)) continue;
      ASSERT_EQ(pixel(160 + 2 * m, y), positionColour(280 + m, 280)) << m << "," << y;
    }
}

// The same picture placed by its own coordinate system drapes the same area
// as with its two-point calibration, whatever the two-point calibration left
// from before says.
TEST_F(Relief, TextureOfAGeoreferencedMapDrapesTheSameArea) {
  loadTile([](int, int) { return int16_t(0); });
  terrainView.eyeAngle = 0;
  terrainView.renderMode = 4;
  // Longitude and latitude, a 1200th of a degree a pixel, from the corner of
  // pixel (0, 0): the same place as the two-point calibration.
  const MapCalibration unit = unitCalibration(45, 6, -200, -200);
  const double transform[6] = {6.0 + 200.0 / 1200, 1.0 / 1200, 0, 46.0 - 200.0 / 1200, 0, -1.0 / 1200};
  auto map = std::make_shared<GeoreferencedMap>();
  ASSERT_EQ(makeGeoreferencedMap("EPSG:4326", transform, *map), GeoreferenceRefusal::None);
  // The relief drawn around a centre on a fresh canvas, every third pixel.
  auto drawn = [&](POINT centre, bool georeferenced) {
    freeMapCanvas();
    useCanvas(800, 800, unit, positionColour);
    if (georeferenced) {
      useGeoreferencedMap(map);
      mapCalibration = unitCalibration(10, 20, 0, 0);  // left from another map
    } else {
      useTwoPointCalibration();
    }
    viewState.centerX = centre.x;
    viewState.centerY = centre.y;
    draw();
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 800; y += 3)
      for (int x = 0; x < 800; x += 3) pixels.push_back(pixel(x, y));
    return pixels;
  };
  for (POINT centre : {POINT{400, 400}, POINT{300, 520}}) {
    const std::vector<COLORREF> twoPoint = drawn(centre, false);
    EXPECT_EQ(drawn(centre, true), twoPoint) << "centre " << centre.x << "," << centre.y;
  }
}

TEST_F(Relief, FoldedTexturedCellIsSkipped) {
  // A spike at the south-east corner of cell (2, 100) puts that cell's bottom
  // far above its top; drawn, it would be mirrored up over the map above the box.
  loadTile([](int r, int k) { return int16_t(r == 480 + 3 && k == 480 + 101 ? 3000 : 0); });
  useCanvas(800, 800, unitCalibration(45, 6, -200, -200), positionColour);
  viewState.centerX = 400;
  viewState.centerY = 400;
  terrainView.renderMode = 4;
  draw();
  const int top = 340, x = 280 + 100;
  for (int y = top - 30; y < top; ++y) EXPECT_EQ(pixel(x, y), positionColour(x, y)) << y;
  // The spike's own cell rises above the box next to it.
  EXPECT_NE(pixel(x + 1, top - 10), positionColour(x + 1, top - 10));
}

TEST_F(Relief, WireMeshOneTrianglePerCell) {
  struct Case {
    int mode;
    int direction;
    COLORREF colour;
  };
  const COLORREF height = elevationColour(1000), lit = grayColour(125);
  const Case cases[] = {{3, 1, height}, {5, 1, lit}, {7, 1, lit}, {0, 1, lit}, {3, 3, height}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SCOPED_TRACE(c.direction);
    resetProgramState();
    loadTile([](int, int) { return int16_t(1000); });
    useCanvas(1200, 1200, unitCalibration(45, 6, -200, -200), paper);
    viewState.centerX = 600;
    viewState.centerY = 600;
    terrainView.eyeAngle = 0;
    terrainView.terrainZoom = 4;
    terrainView.renderMode = c.mode;
    terrainView.viewDirection = c.direction;
    draw();
    // Grid point (column 100, row 100) of the box, 4 pixels per step. Looking
    // south the triangle points up and left instead of down and right.
    const int xa = 120 + 400, ya = 120 + 400;
    const int dx = c.direction == 3 ? -1 : 1, dy = dx;
    // Along the row, along the column, and the diagonal between their ends.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(pixel(xa + dx * i, ya), c.colour) << i;
      EXPECT_EQ(pixel(xa, ya + dy * (4 - i)), c.colour) << i;
      EXPECT_EQ(pixel(xa + dx * i, ya + dy * (4 - i)), c.colour) << i;
    }
    // Inside the triangles the cleared box shows.
    EXPECT_EQ(pixel(xa + dx * 1, ya + dy * 1), black);
    EXPECT_EQ(pixel(xa + dx * 2, ya + dy * 3), black);
    EXPECT_EQ(pixel(xa + dx * 3, ya + dy * 3), black);
  }
}

TEST_F(Relief, CellsReachingBeyondTheCanvasAreSkippedWhole) {
  // Columns alternate between 0 m and 1000 m. With the centre near the right
  // edge, cell column c ends at 380 + c + 2, so 218 is the last that fits; the
  // next one is left out rather than clipped to its first pixel.
  overviewCanvas([](int, int k) { return int16_t(k % 2 * 1000); });
  terrainView.eyeAngle = 0;
  viewState.centerX = 500;
  TerrainFrame f;
  ASSERT_TRUE(terrainFrame(f));
  ASSERT_EQ(f.left, 380);
  ASSERT_EQ(f.col0 % 2, 0);
  draw();
  EXPECT_EQ(pixel(598, 250), elevationColour(0));
  EXPECT_EQ(pixel(599, 250), elevationColour(0));
  EXPECT_EQ(pixel(597, 250), elevationColour(1000));
}

TEST_F(Relief, CalibrationWithoutScaleDrawsNothing) {
  overviewCanvas([](int, int) { return int16_t(1000); });
  for (int axis = 0; axis < 2; ++axis) {
    mapCalibration = overviewCalibration(45, 6);
    (axis == 0 ? mapCalibration.px2 : mapCalibration.py2) =
        axis == 0 ? mapCalibration.px1 : mapCalibration.py1;
    EXPECT_FALSE(drawTerrainView());
    EXPECT_EQ(countPixels(white, 600, 600), 600 * 600);
  }
}

}  // namespace
