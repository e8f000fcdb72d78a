// Layers drawn onto the map canvas, checked by the canvas's pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "map/canvas.h"
#include "shape_test_support.h"
#include "shapes/shape_render.h"
#include "shapes/shape_style.h"

using namespace shapetest;

namespace {

const std::string noImage = "Shapefile: No image file loaded. Creating new empty 2048x2048 image";
const COLORREF white = RGB(255, 255, 255);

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
  EXPECT_EQ(canvasWidth(), 2048);
  EXPECT_EQ(canvasHeight(), 2048);
  EXPECT_EQ(mapCanvas.mapLoaded, 1);
  EXPECT_EQ(mapCanvas.canvasFromShapes, 1);
  EXPECT_EQ(mapCanvas.canvasFromTerrain, 0);
  EXPECT_DOUBLE_EQ(canvasAspect, 1.0);
  const MapCalibration& c = mapCalibration;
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
  EXPECT_EQ(litPixels(1016, 1016, 1033, 1033), litPixels(1018, 1018, 1030, 1030));
  EXPECT_GT(litNear(0, 2047), 0);  // the corner points, partly off the canvas
  EXPECT_GT(litNear(2047, 0), 0);
  // The backup holds the finished drawing.
  EXPECT_EQ(GetPixel(mapCanvas.backupDc, 1024, 1024), white);
}

TEST_F(RenderTest, SmallerSizeAndWideBoxKeepTheMessageText) {
  shapeSettings.canvasScale = 1.0f;
  EXPECT_TRUE(load(fixture("wide.shp")));
  EXPECT_EQ(backend.takeLog(), std::vector<std::string>{noImage});
  EXPECT_EQ(canvasWidth(), 1024);
  EXPECT_EQ(canvasHeight(), 512);
  EXPECT_DOUBLE_EQ(canvasAspect, 0.5);
  EXPECT_EQ(mapCalibration.py1, 512);
  EXPECT_EQ(mapCalibration.px2, 1024);
  // The inner ring (2..8 east, 1..4 north) is outlined on all four sides,
  // the closing side included, and not filled.
  EXPECT_GT(litNear(500, 409), 0);
  EXPECT_GT(litNear(500, 102), 0);
  EXPECT_GT(litNear(204, 250), 0);
  EXPECT_GT(litNear(819, 250), 0);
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
  mapCalibration = {0, 0, 100, 100, 0, 100, 100, 0};  // a degree a pixel, north up
  takeShapeProjection();
  HPEN pen = CreatePen(PS_SOLID, 1, white);
  HGDIOBJ old = SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(pen));
  std::string content = partsContent(
      5, {0, 5}, {{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10}, {70, 70}, {90, 70}, {80, 90}});
  ShapeRecord r;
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
  EXPECT_EQ(canvasPixel(75, 20), white);  // closing side 80,90 -> 70,70
  EXPECT_EQ(canvasPixel(40, 60), 0u);     // no joining segment between the rings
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
    featureStyle.columns.nameFound = 1;
    std::u16string text = u"Ab";
    std::copy(text.begin(), text.end(), featureStyle.labelText);
    SetTextColor(mapCanvas.pictureDc, white);
    std::string content = multiPointContent({{10, 90}, {50, 50}});
    ShapeRecord r{reinterpret_cast<const BYTE*>(content.data()), int64_t(content.size()), 8, 0};
    drawShapeRecord(r);
    EXPECT_EQ(canvasPixel(10, 10), white);
    EXPECT_EQ(canvasPixel(50, 50), white);
    EXPECT_EQ(litPixels(14, 14, 40, 29), 0);  // no label at the first point
    EXPECT_EQ(litPixels(54, 54, 100, 69) > 0, labels == 1);
    featureStyle = FeatureStyle{};
  }
}

TEST_F(RenderTest, LaterLargerLayerIsClippedToTheFirstCanvas) {
  ASSERT_TRUE(load(fixture("box.shp")));
  backend.takeLog();
  MapCalibration before = mapCalibration;
  EXPECT_TRUE(load(fixture("big.shp")));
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
  std::vector<COLORREF> after = mapCanvas.pictureDc->bitmap->pixels;
  for (int i = 0; i < 2048; i += 7) SetPixel(mapCanvas.pictureDc, i, i, RGB(1, 2, 3));
  restoreCanvas(nullptr);
  EXPECT_TRUE(mapCanvas.pictureDc->bitmap->pixels == after);

  // The same holds for a canvas that is not square.
  resetMapState();
  shapeSettings.canvasScale = 0.5f;
  ASSERT_TRUE(load(fixture("wide.shp")));
  after = mapCanvas.pictureDc->bitmap->pixels;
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
  EXPECT_TRUE(load(fixture("box.shp")));
  EXPECT_TRUE(backend.takeLog().empty());
  EXPECT_EQ(std::memcmp(&before, &mapCalibration, sizeof before), 0);
  EXPECT_EQ(canvasPixel(150, 150), white);
  EXPECT_EQ(mapCanvas.backupDc, nullptr);
  EXPECT_EQ(mapCanvas.canvasFromShapes, 0);
}

TEST_F(RenderTest, TerrainCanvasBackupIsLeftAlone) {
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
    EXPECT_EQ(canvasHeight(), int(512.0 * canvasAspect));
    EXPECT_GT(litPixels(0, 0, canvasWidth(), canvasHeight()), 0);
    backend.takeLog();
  }
}

TEST_F(RenderTest, CanvasThatCannotBeMadeDrawsNothing) {
  for (double top : {1e6, std::nan(""), 5.0 - 1e-9}) {
    resetMapState();
    shapeSettings.canvasScale = 0.5f;
    SetWriter w;
    w.box[0] = 0, w.box[1] = 5, w.box[2] = 1, w.box[3] = top;
    w.records = {pointContent(0.5, 5)};
    w.fields = {{"id", 2}};
    w.rows = {{"1"}};
    EXPECT_FALSE(load(w.write(scratch.fresh("nomem"), "nomem"))) << top;
    EXPECT_EQ(backend.takeLog(),
              (std::vector<std::string>{noImage, "Shapefile: Can't create bmp file. Not enough memory? "}))
        << top;
    EXPECT_EQ(mapCanvas.mapLoaded, 0);
    EXPECT_EQ(mapCanvas.pictureDc, nullptr);
    EXPECT_EQ(mapCanvas.backupDc, nullptr);
    EXPECT_EQ(mapCalibration.lat1, MapCalibration{}.lat1);
  }
}

}  // namespace
