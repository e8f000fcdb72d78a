// The SRTM commands: the load dialog and chooser with their messages, the
// overview made by the first drawing, the settings and the drawing commands.
#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "core/command_ids.h"
#include "core/gps_fix.h"
#include "core/serial_link.h"
#include "platform/script/script.h"
#include "platform/script/transcript.h"
#include "resources/resources.h"
#include "terrain/terrain_commands.h"
#include "terrain_fixture.h"

namespace {

using Lines = std::vector<std::string>;

const std::string warning = R"(msgbox "Warning!" "Do not operate this program while driving!")";
const std::string chooser = R"(chooser "Open File" "(*.hgt)|*.hgt" -> )";
const std::string newImage = R"(msgbox "SRTMfile" "No image file loaded. Creating new empty 600x600 image")";

// Heights with voids, every band of the ramp and odd rows and columns unlike
// even ones, so the overview shows which samples it took.
int16_t varied(int r, int k) {
  if ((r * 5 + k * 3) % 101 == 0) return -32768;
  if (r % 2 == 1 || k % 2 == 1) return 9000;
  return int16_t((r * 13 + k * 7) % 8300 - 20);
}

class TerrainCommands : public TerrainTest {
 protected:
  // Runs the whole program headless on a script whose paths are relative to
  // the scratch folder; returns the transcript.
  Lines run(const std::string& text) {
    Script script;
    std::string error;
    EXPECT_TRUE(parseScript(text, "terrain.kscript", folder, script, error)) << error;
    std::string transcript = folder + "/transcript.txt";
    EXPECT_TRUE(transcriptOpen(transcript, error)) << error;
    setDumpProvider(dumpState);
    platformStartWithBackend(makeScriptBackend(std::move(script), 320, 240));
    appMain(&kestraResources, nullptr, nullptr, SW_SHOW);
    platformStop();
    setDumpProvider(nullptr);
    Lines lines;
    std::ifstream in(transcript);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  void expectOverviewOf(const SampleFn& fn) {
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 600; ++x) {
        int16_t v = fn(2 * y, 2 * x);
        ASSERT_EQ(pixel(x, y), elevationColour(v < 0 ? 0 : v)) << x << "," << y;
      }
  }

  // The overview made by the first drawing of a tile, without a window.
  void makeOverview(const SampleFn& fn) {
    writeTileFile(tilePath("N45E006.hgt"), fn);
    ASSERT_TRUE(renderTerrain(nullptr, widen(tilePath("N45E006.hgt")).c_str()));
  }
};

TEST_F(TerrainCommands, LoadMakesTheOverviewWithItsCalibration) {
  writeTileFile(tilePath("N45E006.hgt"), varied);
  Lines transcript = run("answer dialog 130 press 6\nanswer chooser N45E006.hgt\ncommand 40116\n");
  EXPECT_EQ(transcript,
            (Lines{warning, "dialog 130 open", chooser + "N45E006.hgt", newImage, "dialog 130 end 6"}));
  EXPECT_EQ(std::u16string(terrainTile.tilePath), widen(tilePath("N45E006.hgt")));
  EXPECT_EQ(terrainTile.tileLoaded, 1);
  EXPECT_EQ(mapCanvas.mapLoaded, 1);
  EXPECT_EQ(mapCanvas.canvasFromTerrain, 1);
  EXPECT_EQ(mapCanvas.canvasFromShapes, 0);
  EXPECT_EQ(mapCalibration.lat1, 45.0);
  EXPECT_EQ(mapCalibration.lon1, 6.0);
  EXPECT_EQ(mapCalibration.lat2, 45.0 + 0.9991673605328892);
  EXPECT_EQ(mapCalibration.lon2, 6.0 + 0.9991673605328892);
  EXPECT_EQ(mapCalibration.px1, 0);
  EXPECT_EQ(mapCalibration.py1, 599);
  EXPECT_EQ(mapCalibration.px2, 599);
  EXPECT_EQ(mapCalibration.py2, 0);
  expectOverviewOf(varied);
  for (int y = 0; y < 600; y += 7)
    for (int x = 0; x < 600; x += 5) ASSERT_EQ(GetPixel(mapCanvas.backupDc, x, y), pixel(x, y));
}

TEST_F(TerrainCommands, NewOverviewReachesTheScreen) {
  // The window showed no map before; the overview must be painted once the
  // dialog has gone, or once the menu command is done. A map paint reads the
  // canvas size.
  writeTileFile(tilePath("N45E006.hgt"), varied);
  run("answer dialog 130 press 6\nanswer chooser N45E006.hgt\ncommand 40116\nidle 1\n");
  EXPECT_EQ(mapCanvas.pictureWidth, 600);

  resetProgramState();
  loadTile(varied);
  run("command 40115\nidle 1\n");
  EXPECT_EQ(mapCanvas.canvasFromTerrain, 1);
  EXPECT_EQ(mapCanvas.pictureWidth, 600);
}

TEST_F(TerrainCommands, LoadDialogAnswersAndRefusals) {
  writeTileFile(tilePath("short.hgt"), varied, tileBytes - 2);
  writeTileFile(tilePath("long.hgt"), varied, tileBytes + 2402);
  struct Case {
    const char* name;
    std::string script;
    Lines after;  // the transcript after the start-up warning
  };
  const Case cases[] = {
      {"no", "answer dialog 130 press 7\ncommand 40116\n", {"dialog 130 open", "dialog 130 end 7"}},
      {"close request", "command 40116\n", {"dialog 130 open", "dialog 130 end 2"}},
      {"chooser cancelled",
       "answer dialog 130 press 6\nanswer chooser cancel\ncommand 40116\n",
       {"dialog 130 open", chooser + "cancel", R"(msgbox "Error" "can't find SRTM file")",
        "dialog 130 end 6"}},
      {"file too short",
       "answer dialog 130 press 6\nanswer chooser short.hgt\ncommand 40116\n",
       {"dialog 130 open", chooser + "short.hgt", R"(msgbox "Error" "can't read SRTM file")",
        "dialog 130 end 6"}},
      {"file too long",
       "answer dialog 130 press 6\nanswer chooser long.hgt\ncommand 40116\n",
       {"dialog 130 open", chooser + "long.hgt", R"(msgbox "Error" "can't read SRTM file")",
        "dialog 130 end 6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetProgramState();
    serialLink.running = 1;
    gpsFix.hasFix = 1;
    Lines expected = {warning};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(run(c.script), expected);
    EXPECT_EQ(terrainTile.tileLoaded, 0);
    EXPECT_EQ(terrainTile.sampleData, nullptr);
    EXPECT_EQ(mapCanvas.mapLoaded, 0);
    EXPECT_EQ(serialLink.running, 0);
    EXPECT_EQ(gpsFix.hasFix, 0);
  }
}

TEST_F(TerrainCommands, SecondLoadReadsTheNewTileOverTheCanvas) {
  writeTileFile(tilePath("N45E006.hgt"), varied);
  writeTileFile(tilePath("S10W020.hgt"), [](int, int) { return int16_t(1000); });
  Lines transcript =
      run("answer dialog 130 press 6\nanswer chooser N45E006.hgt\ncommand 40116\n"
          "answer dialog 130 press 6\nanswer chooser S10W020.hgt\ncommand 40116\n");
  ASSERT_EQ(transcript.size(), 8u);
  EXPECT_EQ(transcript[6], chooser + "S10W020.hgt");
  EXPECT_EQ(transcript[7], "dialog 130 end 6");
  EXPECT_EQ(terrainTile.originLat, -10.0f);
  EXPECT_EQ(tileSample(600, 600), 1000);
  // The relief of the new tile lies over the first tile's overview, which
  // kept its calibration; the view centre (0, 0) puts the box at the top left.
  EXPECT_EQ(mapCalibration.lat1, 45.0);
  EXPECT_EQ(pixel(0, 0), black);
  EXPECT_EQ(pixel(300, 300), elevationColour(varied(600, 600) < 0 ? 0 : varied(600, 600)));
}

TEST_F(TerrainCommands, ViewCommandsBeforeAnyLoadReadHomeHgt) {
  // The initial tile path is relative: the working folder is the scratch one.
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  Lines transcript = run("command 40115\ncommand 40138\ncommand 40133\ndump\n");
  ASSERT_EQ(transcript.size(), 2u) << "nothing is said when there is no home.hgt";
  EXPECT_NE(transcript[1].find(" mapLoaded=0 "), std::string::npos) << transcript[1];
  EXPECT_NE(transcript[1].find(" renderMode=5 "), std::string::npos) << transcript[1];

  resetProgramState();
  writeTileFile(folder + "/home.hgt", varied);
  transcript = run("command 40115\ndump\n");
  std::filesystem::current_path(before);
  ASSERT_EQ(transcript.size(), 3u);
  EXPECT_EQ(transcript[1], newImage);
  EXPECT_NE(transcript[2].find(" mapLoaded=1 "), std::string::npos) << transcript[2];
  EXPECT_EQ(terrainTile.originLat, 0.0f) << "a name too short for the pattern";
  EXPECT_EQ(terrainTile.originLon, 0.0f);
  expectOverviewOf(varied);
}

TEST_F(TerrainCommands, SettingsAndDrawingCommands) {
  makeOverview(varied);
  viewState.centerX = 300;
  viewState.centerY = 300;
  struct Case {
    int id;
    int TerrainView::*field;  // null for the two plain drawing commands
    int value;
    bool draws;
  };
  const Case cases[] = {
      {IDM_SRTM_DRAW3D, nullptr, 0, true},
      {IDM_3D, nullptr, 0, true},
      {IDM_VIEW_EAST, &TerrainView::viewDirection, 2, true},
      {IDM_VIEW_SOUTH, &TerrainView::viewDirection, 3, true},
      {IDM_VIEW_WEST, &TerrainView::viewDirection, 4, true},
      {IDM_VIEW_NORTH, &TerrainView::viewDirection, 1, true},
      {IDM_SRTM_ZOOM_2, &TerrainView::terrainZoom, 2, false},
      {IDM_SRTM_ZOOM_4, &TerrainView::terrainZoom, 4, false},
      {IDM_SRTM_ZOOM_8, &TerrainView::terrainZoom, 8, false},
      {IDM_SRTM_ZOOM_1, &TerrainView::terrainZoom, 1, false},
      {IDM_VSCALE_2, &TerrainView::heightScale, 2, false},
      {IDM_VSCALE_4, &TerrainView::heightScale, 4, false},
      {IDM_VSCALE_1, &TerrainView::heightScale, 1, false},
      {IDM_OPT_LITGRAY, &TerrainView::renderMode, 2, true},
      {IDM_OPT_WIREPS, &TerrainView::renderMode, 3, true},
      // Against the menu order: "wire lit" is mode 5 and "texture" mode 4.
      {IDM_OPT_WIRELIT, &TerrainView::renderMode, 5, true},
      {IDM_OPT_TEXTURE, &TerrainView::renderMode, 4, true},
      {IDM_OPT_PSEUDO, &TerrainView::renderMode, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Start each command from the clean overview, the GPS reading, a fix.
    BitBlt(mapCanvas.pictureDc, 0, 0, 600, 600, mapCanvas.backupDc, 0, 0, SRCCOPY);
    serialLink.running = 1;
    gpsFix.hasFix = 1;
    handleCommand(nullptr, c.id);
    if (c.field) {
      EXPECT_EQ(terrainView.*c.field, c.value);
    }
    EXPECT_EQ(serialLink.running, c.draws ? 0 : 1);
    EXPECT_EQ(gpsFix.hasFix, c.draws ? 0 : 1);
    // The box (at the initial eye angle, 240 × 120 from (180, 240)) is drawn or not.
    int changed = 0;
    for (int y = 240; y < 360; ++y)
      for (int x = 180; x < 420; ++x) changed += pixel(x, y) != GetPixel(mapCanvas.backupDc, x, y);
    if (c.draws) {
      EXPECT_GT(changed, 1000);
    } else {
      EXPECT_EQ(changed, 0);
    }
  }
  // The eye angles change only the setting.
  const std::pair<int, float> eyes[] = {
      {IDM_EYE_0, 0}, {IDM_EYE_30, 30}, {IDM_EYE_45, 45}, {IDM_EYE_75, 75}, {IDM_EYE_60, 60}};
  for (auto [id, angle] : eyes) {
    serialLink.running = 1;
    handleCommand(nullptr, id);
    EXPECT_EQ(terrainView.eyeAngle, angle);
    EXPECT_EQ(serialLink.running, 1);
  }
}

TEST_F(TerrainCommands, EachDrawingReplacesThePreviousReliefAndClrRestoresTheOverview) {
  makeOverview(varied);
  viewState.centerX = 300;
  viewState.centerY = 300;
  handleCommand(nullptr, IDM_SRTM_DRAW3D);
  std::vector<COLORREF> first;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 600; ++x) first.push_back(pixel(x, y));
  // A second drawing further right starts from the clean overview again.
  viewState.centerX = 400;
  handleCommand(nullptr, IDM_SRTM_DRAW3D);
  viewState.centerX = 300;
  handleCommand(nullptr, IDM_SRTM_DRAW3D);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 600; ++x) ASSERT_EQ(pixel(x, y), first[size_t(y) * 600 + x]) << x << "," << y;

  handleCommand(nullptr, IDM_CLR);
  expectOverviewOf(varied);
}

TEST_F(TerrainCommands, ReliefGoesOntoALoadedPicture) {
  // With a picture loaded no overview is made: the relief is drawn on it.
  loadTile(varied);
  useCanvas(800, 700, unitCalibration(45, 6, -200, -200), [](int, int) { return white; });
  viewState.centerX = 400;
  viewState.centerY = 400;
  EXPECT_TRUE(renderTerrain(nullptr, u"not read again.hgt"));
  EXPECT_EQ(mapCanvas.canvasFromTerrain, 0);
  EXPECT_EQ(pixel(400 - 120, 400 - 60 + 119), black);  // the box's lower left corner
  EXPECT_EQ(pixel(5, 5), white);
}

TEST_F(TerrainCommands, TexturedCellsWithoutATextureDrawNothing) {
  // As after a texture that could not be made: the box stays black.
  loadTile([](int, int) { return int16_t(1000); });
  freeCanvasBitmap(terrainTexture.dc, terrainTexture.bitmap);
  useCanvas(600, 600, overviewCalibration(45, 6), [](int, int) { return white; });
  viewState.centerX = 300;
  viewState.centerY = 300;
  terrainView.renderMode = 4;
  ASSERT_TRUE(drawTerrainView());
  EXPECT_EQ(pixel(300, 250), black);
  EXPECT_EQ(pixel(300, 200), white);
}

}  // namespace
