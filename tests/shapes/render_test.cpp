// Layers drawn onto the map canvas, checked by the canvas's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "map/canvas.h"
#include "map/two_point.h"
#include "shape_test_support.h"
#include "shapes/shape_commands.h"
#include "shapes/shape_render.h"
#include "shapes/shape_style.h"

using namespace shapetest;

namespace {

const std::string noImage = "Shapefile: No image file loaded. Creating new empty 2048x2048 image";
const COLORREF white = RGB(255, 255, 255);

// Fixture for the drawing tests. No canvas scale is set here, so the default scale applies, which
// gives a 2048-pixel canvas for a square layer.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override { resetMapState(); }
  void TearDown() override { resetMapState(); }
  bool load(const std::string& path) { return loadShapeLayer(nullptr, widen(path).c_str()); }
  // Pixels lit within `r` of (x, y).
  int litNear(int x, int y, int r = 3) { return litPixels(x - r, y - r, x + r + 1, y + r + 1); }
  TestBackend& backend = testBackend();
  ScratchFolder scratch{"shapes"};
};

TEST_F(RenderTest, FirstLayerMakesACanvasCoveringItsBox) {
  EXPECT_TRUE(load(fixture("box.shp")));
  EXPECT_EQ(backend.takeLog(), std::vector<std::string>{noImage});
  // The box fixture spans longitude 76–82 and latitude 8–14, 6 degrees across 2048 pixels. So (79,
  // 11) maps to column 3/6 × 2048 = 1024 and row 2048 − 1024 = 1024.
  EXPECT_EQ(canvasWidth(), 2048);
  EXPECT_EQ(canvasHeight(), 2048);
  EXPECT_EQ(mapCanvas.mapLoaded, 1);
  EXPECT_EQ(mapCanvas.canvasFromShapes, 1);
  EXPECT_EQ(mapCanvas.canvasFromTerrain, 0);
  EXPECT_DOUBLE_EQ(canvasAspect, 1.0);
  const MapCalibration& c = mapCalibration;
  // Longitude and latitude 1 sit at pixel (0, 2048), the lower left, and the second pair sits at
  // the upper right, so north is up.
  EXPECT_EQ(c.lat1, 8);
  EXPECT_EQ(c.lon1, 76);
  EXPECT_EQ(c.px1, 0);
  EXPECT_EQ(c.py1, 2048);
  EXPECT_EQ(c.lat2, 14);
  EXPECT_EQ(c.lon2, 82);
  EXPECT_EQ(c.px2, 2048);
  EXPECT_EQ(c.py2, 0);
  POINT middle = projectShapePoint(79, 11);
  EXPECT_EQ(middle.x, 1024);
  EXPECT_EQ(middle.y, 1024);
  // The marker: a white square outlined in yellow around (1024, 1024), and
  // nothing further out than its corners.
  EXPECT_EQ(canvasPixel(1024, 1024), white);
  EXPECT_EQ(canvasPixel(1021, 1024), RGB(255, 255, 0));
  // The square from 1016 to 1033 holds no more lit pixels than the one from 1018 to 1030, so the
  // marker stays inside the smaller square.
  EXPECT_EQ(litPixels(1016, 1016, 1033, 1033), litPixels(1018, 1018, 1030, 1030));
  EXPECT_GT(litNear(0, 2047), 0);  // the corner points, partly off the canvas
  EXPECT_GT(litNear(2047, 0), 0);
  // The backup holds the finished drawing.
  EXPECT_EQ(GetPixel(mapCanvas.backupDc, 1024, 1024), white);
}

// Every point goes through the calibration's two-point mapping, truncated
// toward zero and held at +-2^30 (NaN at -2^30), whatever the calibration.
TEST_F(RenderTest, ProjectionIsTheTwoPointMappingTruncated) {
  auto reference = [](double v) {
    // 2^30. A NaN fails v > −limit and so lands at −limit. Other values truncate toward zero, so
    // 2.7 becomes 2 and −2.7 becomes −2.
    constexpr double limit = 1073741824.0;
    if (v >= limit) return LONG(limit);
    if (!(v > -limit)) return -LONG(limit);
    return LONG(v);
  };
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  // The field order is lat1, lon1, lat2, lon2, px1, py1, px2, py2.
  const MapCalibration calibrations[] = {
      {8, 76, 14, 82, 0, 2048, 2048, 0},  // a square shape canvas
      {12.98, 80.22, 13.1, 80.3, 151, 37, -20000, 90000},
      {0, 0, 0, 0, 0, 0, 100, 100},  // no extent: every point is NaN or infinite
      {-1e-300, 5, 1e-300, 5 + 1e-12, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN},
  };
  for (const MapCalibration& c : calibrations) {
    mapCalibration = c;
    // This is called after every change to mapCalibration, so projectShapePoint works from the
    // calibration just set.
    takeShapeProjection();
    PixelSpans spans = wholePixelSpans(c);
    for (int i = 0; i < 20000; ++i) {
      // The scale ranges over 10^−4 to 10^7, so samples fall both near the corner and far beyond
      // the canvas.
      double scale = std::pow(10.0, int(random() % 12) - 4);
      double x = c.lon1 + unit(random) * scale, y = c.lat1 + unit(random) * scale;
      // Every 97th sample is exactly (lon1, lat2), the upper-left reference corner.
      if (i % 97 == 0) x = c.lon1, y = c.lat2;
      POINT p = projectShapePoint(x, y);
      ASSERT_EQ(p.x, reference(mapColumn(c, spans.x, x))) << x;
      ASSERT_EQ(p.y, reference(mapRow(c, spans.y, y))) << y;
    }
  }
}

TEST_F(RenderTest, SmallerSizeAndWideBoxKeepTheMessageText) {
  shapeSettings.canvasScale = 1.0f;
  EXPECT_TRUE(load(fixture("wide.shp")));
  EXPECT_EQ(backend.takeLog(), std::vector<std::string>{noImage});
  EXPECT_EQ(canvasWidth(), 1024);
  EXPECT_EQ(canvasHeight(), 512);
  // The aspect is height over width: 512 / 1024.
  EXPECT_DOUBLE_EQ(canvasAspect, 0.5);
  EXPECT_EQ(mapCalibration.py1, 512);
  EXPECT_EQ(mapCalibration.px2, 1024);
  // The inner ring (2..8 east, 1..4 north) is outlined on all four sides,
  // the closing side included, and not filled.
  EXPECT_GT(litNear(500, 409), 0);
  EXPECT_GT(litNear(500, 102), 0);
  EXPECT_GT(litNear(204, 250), 0);
  EXPECT_GT(litNear(819, 250), 0);
  // A 101-pixel square at the middle stays dark, so the ring is outlined only.
  EXPECT_EQ(litNear(500, 250, 50), 0);
}

TEST_F(RenderTest, PolyLinePartsAreNotJoined) {
  EXPECT_TRUE(load(fixture("ROADS.SHP")));
  // Part 0: (1,1) (2,1) (3,1); part 1: (5,3) (7,3); 256 pixels a degree.
  EXPECT_GT(litNear(384, 1792, 2), 0);
  EXPECT_GT(litNear(640, 1792, 2), 0);
  EXPECT_GT(litNear(1536, 1280, 2), 0);
  // Nothing between the end of part 0 and the start of part 1.
  for (int t = 1; t < 16; ++t) {
    // There are 15 points spaced along the straight line from (768, 1792) to (1280, 1280), where a
    // joining segment would lie.
    int x = 768 + (1280 - 768) * t / 16, y = 1792 - (1792 - 1280) * t / 16;
    EXPECT_EQ(litNear(x, y, 2), 0) << x << "," << y;
  }
  // Primary Route: the road is five pixels wide.
  EXPECT_EQ(litPixels(1536, 1270, 1537, 1290), 5);
  // Its label is anchored at the last point, (1792, 1280).
  EXPECT_GT(litPixels(1796, 1284, 1876, 1299), 0);
  EXPECT_EQ(litPixels(1780, 1300, 1900, 1330), 0);
}

TEST_F(RenderTest, PolygonWithTwoPartsAndPolyLineSegmentsFromDrawRecord) {
  // A hand-made ring drawn directly: five points, last equal to the first.
  mapCanvas.pictureBitmap = CreateBitmap(100, 100, 1, 8, nullptr);
  mapCanvas.pictureDc = CreateCompatibleDC(nullptr);
  SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(mapCanvas.pictureBitmap));
  mapCanvas.mapLoaded = 1;
  // Pixel column equals longitude and row is 100 − latitude. So (10, 10) lands at (10, 90).
  mapCalibration = {0, 0, 100, 100, 0, 100, 100, 0};  // a degree a pixel, north up
  takeShapeProjection();
  HPEN pen = CreatePen(PS_SOLID, 1, white);
  HGDIOBJ old = SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(pen));
  std::string content = partsContent(
      5, {0, 5}, {{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10}, {70, 70}, {90, 70}, {80, 90}});
  ShapeRecord r;
  // The record points into content, which stays alive through the call to drawShapeRecord.
  r.content = reinterpret_cast<const BYTE*>(content.data());
  r.contentBytes = int64_t(content.size());
  r.shapeType = 5;
  drawShapeRecord(r);
  // First ring: four sides; second ring open in the file, closed by the drawing.
  EXPECT_EQ(canvasPixel(30, 90), white);
  EXPECT_EQ(canvasPixel(50, 70), white);
  EXPECT_EQ(canvasPixel(30, 50), white);
  EXPECT_EQ(canvasPixel(10, 70), white);
  EXPECT_EQ(canvasPixel(30, 70), 0u);
  EXPECT_EQ(canvasPixel(80, 30), white);  // 70,70 -> 90,70
  // The closing side from (80, 10) to (70, 30) in pixels passes through (75, 20).
  EXPECT_EQ(canvasPixel(75, 20), white);  // closing side 80,90 -> 70,70
  // (40, 60) is halfway from the first ring's end at (10, 90) to the second ring's start at (70,
  // 30).
  EXPECT_EQ(canvasPixel(40, 60), 0u);     // no joining segment between the rings
  // The original pen is put back before this one is deleted, so the context never holds a deleted
  // pen.
  SelectObject(mapCanvas.pictureDc, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
}

TEST_F(RenderTest, MultiPointMarksEveryPointAndLabelsTheLast) {
  for (int labels : {1, 0}) {
    resetMapState();
    shapeSettings.showLabels = labels;
    mapCanvas.pictureBitmap = CreateBitmap(100, 100, 1, 8, nullptr);
    mapCanvas.pictureDc = CreateCompatibleDC(nullptr);
    SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(mapCanvas.pictureBitmap));
    mapCanvas.mapLoaded = 1;
    mapCalibration = {0, 0, 100, 100, 0, 100, 100, 0};
    takeShapeProjection();
    // Marking a name column as found, with text in labelText, gives the record a label. showLabels
    // alone decides whether the label is drawn.
    featureStyle.columns.nameFound = 1;
    std::u16string text = u"Ab";
    std::copy(text.begin(), text.end(), featureStyle.labelText);
    SetTextColor(mapCanvas.pictureDc, white);
    std::string content = multiPointContent({{10, 90}, {50, 50}});
    ShapeRecord r{reinterpret_cast<const BYTE*>(content.data()), int64_t(content.size()), 8, 0};
    drawShapeRecord(r);
    // (10, 90) maps to pixel (10, 10), and (50, 50) to (50, 50).
    EXPECT_EQ(canvasPixel(10, 10), white);
    EXPECT_EQ(canvasPixel(50, 50), white);
    EXPECT_EQ(litPixels(14, 14, 40, 29), 0);  // no label at the first point
    // The label's area is below and to the right of the last point. It is lit only when labels are
    // on.
    EXPECT_EQ(litPixels(54, 54, 100, 69) > 0, labels == 1);
  }
}

TEST_F(RenderTest, LaterLargerLayerIsClippedToTheFirstCanvas) {
  ASSERT_TRUE(load(fixture("box.shp")));
  backend.takeLog();
  MapCalibration before = mapCalibration;
  EXPECT_TRUE(load(fixture("big.shp")));
  // A second layer on a shape canvas shows no message and keeps the calibration byte for byte.
  EXPECT_TRUE(backend.takeLog().empty());
  EXPECT_EQ(std::memcmp(&before, &mapCalibration, sizeof before), 0);
  EXPECT_EQ(canvasWidth(), 2048);
  // Latitude 11 runs across the whole canvas at row 1024.
  EXPECT_GT(litNear(0, 1024, 1), 0);
  EXPECT_GT(litNear(2047, 1024, 1), 0);
  // The diagonal enters at (78, 8) and leaves at (82, 12).
  EXPECT_GT(litNear(682, 2047, 2), 0);
  EXPECT_GT(litNear(2047, 682, 2), 0);
}

TEST_F(RenderTest, ClearRestoresTheCanvasAsAfterTheLastLayer) {
  ASSERT_TRUE(load(fixture("box.shp")));
  ASSERT_TRUE(load(fixture("big.shp")));
  // The backup taken after big.shp holds both layers, so restoring brings back this state.
  std::vector<COLORREF> after = mapCanvas.pictureDc->bitmap->pixels;
  for (int i = 0; i < 2048; i += 7) SetPixel(mapCanvas.pictureDc, i, i, RGB(1, 2, 3));
  restoreCanvas(nullptr);
  EXPECT_TRUE(mapCanvas.pictureDc->bitmap->pixels == after);

  // The same holds for a canvas that is not square.
  resetMapState();
  shapeSettings.canvasScale = 0.5f;
  ASSERT_TRUE(load(fixture("wide.shp")));
  after = mapCanvas.pictureDc->bitmap->pixels;
  // A scale of 0.5 makes the wide canvas 512 × 256, and this rectangle covers all of it.
  RECT all{0, 0, 512, 256};
  FillRect(mapCanvas.pictureDc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  restoreCanvas(nullptr);
  EXPECT_TRUE(mapCanvas.pictureDc->bitmap->pixels == after);
  backend.takeLog();
}

TEST_F(RenderTest, LayerOnALoadedPictureKeepsItsCalibration) {
  mapCanvas.pictureBitmap = CreateBitmap(300, 300, 1, 24, nullptr);
  mapCanvas.pictureDc = CreateCompatibleDC(nullptr);
  SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(mapCanvas.pictureBitmap));
  mapCanvas.mapLoaded = 1;
  mapCalibration = {8, 76, 14, 82, 0, 300, 300, 0};
  MapCalibration before = mapCalibration;
  // A picture already loaded keeps its own calibration. The box middle (79, 11) lands at (150,
  // 150) on its 300 pixels.
  EXPECT_TRUE(load(fixture("box.shp")));
  EXPECT_TRUE(backend.takeLog().empty());
  EXPECT_EQ(std::memcmp(&before, &mapCalibration, sizeof before), 0);
  EXPECT_EQ(canvasPixel(150, 150), white);
  // No backup is made, and the canvas is not marked as made from shapes.
  EXPECT_EQ(mapCanvas.backupDc, nullptr);
  EXPECT_EQ(mapCanvas.canvasFromShapes, 0);
}

TEST_F(RenderTest, TerrainCanvasBackupIsLeftAlone) {
  // A terrain canvas comes with both a picture and a backup. The layer draws only on the picture.
  for (auto [bitmap, dc] : {std::pair{&mapCanvas.pictureBitmap, &mapCanvas.pictureDc},
                            std::pair{&mapCanvas.backupBitmap, &mapCanvas.backupDc}}) {
    *bitmap = CreateBitmap(600, 600, 1, 24, nullptr);
    *dc = CreateCompatibleDC(nullptr);
    SelectObject(*dc, reinterpret_cast<HGDIOBJ>(*bitmap));
  }
  mapCanvas.mapLoaded = 1;
  mapCanvas.canvasFromTerrain = 1;
  mapCalibration = {8, 76, 14, 82, 0, 600, 600, 0};
  EXPECT_TRUE(load(fixture("box.shp")));
  EXPECT_EQ(canvasPixel(300, 300), white);
  // The backup's middle stays 0, so loading does not overwrite it.
  EXPECT_EQ(GetPixel(mapCanvas.backupDc, 300, 300), 0u);
}

TEST_F(RenderTest, EmptyExtentIsWidened) {
  struct Case {
    std::vector<XY> points;
    double width, height;
  } cases[] = {
      {{{5, 5}}, 0.01, 0.01},          // one point
      {{{1, 5}, {9, 5}}, 8.0, 8.0},    // due east
      {{{5, 1}, {5, 1.5}}, 0.5, 0.5},  // due north
  };
  for (const Case& c : cases) {
    resetMapState();
    shapeSettings.canvasScale = 0.5f;
    SetWriter w;
    // The bounds start inverted, so the first point sets every side.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const XY& p : c.points) {
      w.records.push_back(pointContent(p.x, p.y));
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    w.box[0] = x0, w.box[1] = y0, w.box[2] = x1, w.box[3] = y1;
    w.fields = {{"id", 2}};
    w.rows.assign(c.points.size(), {"1"});
    ASSERT_TRUE(load(w.write(scratch.fresh("extent"), "extent")));
    EXPECT_NEAR(mapCalibration.lon2 - mapCalibration.lon1, c.width, 1e-12);
    EXPECT_NEAR(mapCalibration.lat2 - mapCalibration.lat1, c.height, 1e-12);
    EXPECT_NEAR((mapCalibration.lon2 + mapCalibration.lon1) / 2, (x0 + x1) / 2, 1e-12);
    EXPECT_NEAR((mapCalibration.lat2 + mapCalibration.lat1) / 2, (y0 + y1) / 2, 1e-12);
    // The height follows the aspect: 512 × aspect, truncated.
    EXPECT_EQ(canvasHeight(), int(512.0 * canvasAspect));
    EXPECT_GT(litPixels(0, 0, canvasWidth(), canvasHeight()), 0);
    backend.takeLog();
  }
}

TEST_F(RenderTest, CanvasThatCannotBeMadeDrawsNothing) {
  // Only the memory case shows the empty-image message first. Unusable or non-degree boxes are
  // refused before any canvas is made.
  const std::string memory = "Shapefile: Can't create bmp file. Not enough memory? ";
  const std::string unusable =
      "Shapefile: The layer's bounding box is not usable (not a number, infinite, or upside down).";
  const std::string notLonLat =
      "Shapefile: This layer is not in longitude/latitude: its box runs past 180 degrees of longitude or 90 "
      "of "
      "latitude, and there is no prj file to say what it is in.";
  struct Case {
    double right, top;
    std::vector<std::string> messages;
  } cases[] = {
      {1e-9, 6, {noImage, memory}},  // a billion times taller than wide
      {1, std::nan(""), {unusable}}, {1, HUGE_VAL, {unusable}}, {std::nan(""), 6, {unusable}},
      {1, 5.0 - 1e-9, {unusable}},  // upside down
      {-1, 6, {unusable}},           {1, 1e6, {notLonLat}},     {500000, 6, {notLonLat}},
  };
  for (const Case& c : cases) {
    resetMapState();
    shapeSettings.canvasScale = 0.5f;
    SetWriter w;
    w.box[0] = 0, w.box[1] = 5, w.box[2] = c.right, w.box[3] = c.top;
    w.records = {pointContent(0.5, 5)};
    w.fields = {{"id", 2}};
    w.rows = {{"1"}};
    EXPECT_FALSE(load(w.write(scratch.fresh("nomem"), "nomem"))) << c.right << " " << c.top;
    EXPECT_EQ(backend.takeLog(), c.messages) << c.right << " " << c.top;
    EXPECT_EQ(mapCanvas.mapLoaded, 0);
    EXPECT_EQ(mapCanvas.pictureDc, nullptr);
    EXPECT_EQ(mapCanvas.backupDc, nullptr);
    // Every refusal leaves the calibration as a default-constructed one.
    EXPECT_EQ(mapCalibration.lat1, MapCalibration{}.lat1);
  }
}

TEST_F(RenderTest, ThinAndTallLayersGetACanvas) {
  // A road due east, a hair's breadth from flat: one row, the box widened
  // about its middle.
  shapeSettings.canvasScale = 0.5f;
  SetWriter flat;
  // The height is 1e-9 across 8 degrees. The canvas becomes 512 × 1, centred on latitude 5 +
  // 0.5e-9.
  flat.box[0] = 1, flat.box[1] = 5, flat.box[2] = 9, flat.box[3] = 5 + 1e-9;
  flat.records = {partsContent(3, {0}, {{1, 5}, {9, 5 + 1e-9}})};
  flat.fields = {{"id", 2}};
  flat.rows = {{"1"}};
  ASSERT_TRUE(load(flat.write(scratch.fresh("flat"), "flat")));
  EXPECT_EQ(canvasWidth(), 512);
  EXPECT_EQ(canvasHeight(), 1);
  EXPECT_NEAR((mapCalibration.lat1 + mapCalibration.lat2) / 2, 5 + 0.5e-9, 1e-12);
  // The single row is almost entirely lit by the road.
  EXPECT_GT(litPixels(0, 0, 512, 1), 500);
  backend.takeLog();

  // Ten times taller than wide at the default size: 2048 x 20480.
  resetMapState();
  SetWriter tall;
  // 0.1 wide by 1 tall gives an aspect of 10. The vertical line at longitude 0.05 is column 1024,
  // and its middle is row 10240.
  tall.box[0] = 0, tall.box[1] = 0, tall.box[2] = 0.1, tall.box[3] = 1;
  tall.records = {partsContent(3, {0}, {{0.05, 0}, {0.05, 1}})};
  tall.fields = {{"id", 2}};
  tall.rows = {{"1"}};
  ASSERT_TRUE(load(tall.write(scratch.fresh("tall"), "tall")));
  EXPECT_EQ(backend.takeLog(), std::vector<std::string>{noImage});
  EXPECT_EQ(canvasWidth(), 2048);
  EXPECT_EQ(canvasHeight(), 20480);
  EXPECT_GT(litNear(1024, 10240, 2), 0);
}

TEST_F(RenderTest, VerticesThatAreNotFiniteAreLeftOut) {
  shapeSettings.canvasScale = 0.5f;  // 64 pixels a degree
  const double nan = std::nan(""), inf = HUGE_VAL;
  SetWriter w;
  w.records = {partsContent(3, {0}, {{1, 1}, {nan, 4}, {3, 1}, {5, 1}, {inf, 2}, {7, 1}}),
               partsContent(5, {0}, {{nan, 7}, {2, 7}, {6, 7}, {6, 6}}), pointContent(-inf, 3),
               multiPointContent({{4, nan}, {4, 4}})};
  w.fields = {{"id", 2}};
  w.rows = {{"1"}, {"2"}, {"3"}, {"4"}};
  ASSERT_TRUE(load(w.write(scratch.fresh("nonfinite"), "nonfinite")));
  // Latitude 1 at 64 pixels a degree.
  const int row1 = 512 - 64;
  EXPECT_EQ(litNear(128, row1, 2), 0);  // (1,1) to (3,1) passes the NaN vertex
  EXPECT_GT(litNear(256, row1, 2), 0);  // (3,1) to (5,1)
  EXPECT_EQ(litNear(384, row1, 2), 0);  // (5,1) to (7,1) passes the infinite one
  // The ring's sides between finite vertices are drawn; its first side and
  // its closing segment touch the NaN vertex.
  EXPECT_GT(litNear(256, 512 - 448, 2), 0);
  EXPECT_GT(litNear(384, 512 - 416, 2), 0);
  EXPECT_EQ(litNear(256, 512 - 416, 6), 0);
  // Nothing painted at the edges, where saturated vertices would land.
  EXPECT_EQ(litPixels(0, 0, 3, 512), 0);
  EXPECT_EQ(litPixels(509, 0, 512, 512), 0);
  EXPECT_EQ(litPixels(0, 0, 512, 3), 0);
  EXPECT_GT(litNear(256, 256), 0);  // the multipoint's finite point
}

TEST_F(RenderTest, RecordWithManyPartsDrawsThemAll) {
  shapeSettings.canvasScale = 0.5f;
  std::vector<int32_t> parts;
  std::vector<XY> points;
  // Each of the 300 parts is a two-point vertical ring at x = 0.1 + 0.025k, running from latitude
  // 1 to 7.
  for (int k = 0; k < 300; ++k) {
    parts.push_back(int32_t(points.size()));
    double x = 0.1 + k * 0.025;
    points.push_back({x, 1});
    points.push_back({x, 7});
  }
  SetWriter w;
  w.records = {partsContent(5, parts, points)};
  w.fields = {{"id", 2}};
  w.rows = {{"1"}};
  ASSERT_TRUE(load(w.write(scratch.fresh("parts"), "parts")));
  // Row 256 is latitude 4, at 64 pixels a degree. For example, k = 299 puts x at 7.575, which is
  // column 484.
  for (int k : {0, 99, 100, 299}) EXPECT_GT(litNear(int((0.1 + k * 0.025) * 64), 256, 0), 0) << k;
}

TEST_F(RenderTest, IndexMismatchesShowThreeBoxesThenACount) {
  const std::string walk = "Shapefile Warning: Warning! shp or shx file is wrong!";
  struct Case {
    // Each entry is 8 bytes from byte 100, and its offset is in 16-bit words. The first record's
    // true offset is 50, so 49 and 0 are both wrong.
    std::vector<std::pair<int, int32_t>> entries;  // record, offset in words
    std::vector<std::string> messages;
  } cases[] = {
      {{{2, -1}}, {noImage, walk}},  // a negative offset is a mismatch like any other
      {{{0, 49}, {1, 2000}, {5, 0}}, {noImage, walk, walk, walk}},
      {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, -9}},
       {noImage, walk, walk, walk,
        "Shapefile Warning: Warning! shp or shx file is wrong for 7 more records!"}},
  };
  for (const Case& c : cases) {
    resetMapState();
    shapeSettings.canvasScale = 0.5f;
    SetWriter w;
    for (int i = 0; i < 10; ++i) {
      w.records.push_back(pointContent(0.5 + 0.7 * i, 4));
      w.rows.push_back({"1"});
    }
    w.fields = {{"id", 2}};
    w.build();
    for (auto [record, words] : c.entries) putBig32(w.shx, 100 + 8 * size_t(record), words);
    ASSERT_TRUE(load(w.write(scratch.fresh("walk"), "walk")));
    EXPECT_EQ(backend.takeLog(), c.messages);
    // Every point is still drawn despite the bad offsets, so mismatches only warn.
    for (int i = 0; i < 10; ++i) EXPECT_GT(litNear(int((0.5 + 0.7 * i) * 64), 256), 0) << i;
  }
}

// A layer in UTM zone 32 north with the .prj ESRI tools write; the
// coordinates were converted independently (gdaltransform).
TEST_F(RenderTest, ProjectedLayersAreConvertedToLongitudeLatitude) {
  const std::string utm32 =
      "PROJCS[\"WGS_1984_UTM_Zone_32N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\","
      "6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],PROJECTION["
      "\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",0.0],"
      "PARAMETER[\"Central_Meridian\",9.0],PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_"
      "Origin\","
      "0.0],UNIT[\"Meter\",1.0]]";
  const std::string wgs84 =
      "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM["
      "\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
  auto write = [this](const std::vector<XY>& points, const std::string& prj, const std::string& prjName) {
    SetWriter w;
    // The bounds start at ±1e300, so the first point sets every side.
    w.box[0] = w.box[1] = 1e300, w.box[2] = w.box[3] = -1e300;
    for (const XY& p : points) {
      w.records.push_back(pointContent(p.x, p.y));
      w.rows.push_back({"1"});
      w.box[0] = std::min(w.box[0], p.x), w.box[1] = std::min(w.box[1], p.y);
      w.box[2] = std::max(w.box[2], p.x), w.box[3] = std::max(w.box[3], p.y);
    }
    w.fields = {{"id", 2}};
    std::string dir = scratch.fresh("prj");
    std::string path = w.write(dir, "layer");
    // An empty prj string writes no file. The upper-case name layer.PRJ is still found.
    if (!prj.empty()) writeFile(dir + "/" + prjName, prj);
    return path;
  };

  // Corners at 8.9 E 45.0 N and 9.1 E 45.2 N, the middle at 9.0 E 45.1 N.
  std::vector<XY> utm = {
      {492118.470357266, 4982955.26366148}, {507854.061999261, 5005173.11923421}, {500000, 4994059.23036962}};
  ASSERT_TRUE(load(write(utm, utm32, "layer.PRJ")));
  EXPECT_EQ(backend.takeLog(), std::vector<std::string>{noImage});
  // Converted to degrees, the corners match within 1e-7.
  EXPECT_NEAR(mapCalibration.lon1, 8.9, 1e-7);
  EXPECT_NEAR(mapCalibration.lat1, 45.0, 1e-7);
  EXPECT_NEAR(mapCalibration.lon2, 9.1, 1e-7);
  EXPECT_NEAR(mapCalibration.lat2, 45.2, 1e-7);
  POINT middle = projectShapePoint(9.0, 45.1);
  EXPECT_EQ(canvasPixel(middle.x, middle.y), white);

  // A geographic .prj loads as without one.
  resetMapState();
  ASSERT_TRUE(load(write({{8.9, 45.0}, {9.1, 45.2}}, wgs84, "layer.prj")));
  // A geographic prj leaves the coordinates exactly as written.
  EXPECT_EQ(mapCalibration.lon1, 8.9);
  EXPECT_EQ(mapCalibration.lat2, 45.2);
  backend.takeLog();

  // An empty .prj is no .prj: a box in metres is not longitude/latitude.
  resetMapState();
  // A prj holding only whitespace counts as none, so a box in metres is refused as not
  // longitude/latitude.
  EXPECT_FALSE(load(write(utm, " \r\n", "layer.prj")));
  EXPECT_EQ(backend.takeLog(),
            std::vector<std::string>{
                "Shapefile: This layer is not in longitude/latitude: its box runs past 180 degrees of "
                "longitude or 90 of latitude, and there is no prj file to say what it is in."});

  // A system PROJ cannot use is refused in words of its own.
  resetMapState();
  EXPECT_FALSE(load(write(utm, "PROJCS[\"nothing\",PROJECTION[\"Nowhere\"]]", "layer.prj")));
  EXPECT_EQ(backend.takeLog(),
            std::vector<std::string>{"Shapefile: The coordinate system in the prj file can't be "
                                     "converted to longitude/latitude."});
  // A prj that cannot be converted leaves no map loaded.
  EXPECT_EQ(mapCanvas.mapLoaded, 0);
}

}  // namespace
