/*
 * Checks how a tile's origin is taken from its file name and how a tile file becomes samples. The
 * origin tests call tileOriginFromPath directly and need no files. The loading tests use
 * TerrainTest, which resets program state around each test and writes synthetic tiles into a
 * scratch folder. They load those tiles with loadTerrainTile and then read the results back
 * through tileSample, terrainTile and terrainTexture.
 */
#include <cmath>

#include "terrain/terrain_commands.h"
#include "terrain_fixture.h"

namespace {

TEST(TileOrigin, FromTheLastElevenCharacters) {
  struct Case {
    std::u16string path;
    float lat, lon;
  };
  // Each expected pair comes from fixed places in the last eleven characters: a hemisphere letter,
  // two latitude digits, an east/west letter, then three longitude digits. Digits stop at the
  // first non-digit, and only S or W in either case make the value negative. For "N45E006.hgt.bak"
  // those places hold "006.hgt", so the result is latitude 6 and longitude 0.
  const Case cases[] = {
      {u"N45E006.hgt", 45, 6},
      {u"s12w077.hgt", -12, -77},
      {u"S33E151.HGT", -33, 151},
      {u"\\Storage Card\\maps\\N27E086.hgt", 27, 86},
      {u"/home/driver/very/long/folder/of/tiles/with spaces/N60W150.hgt", 60, -150},
      // Extra characters after the pattern shift every field: nothing reports it.
      {u"N45E006.hgt.bak", 6, 0},
      {u"x12y345.hgt", 12, 345},
      {u"N4xE0z6.hgt", 4, 0},
      {u"NabEcde.hgt", 0, 0},
      // Too short for the pattern: the fields would start before the path.
      {u"home.hgt", 0, 0},
      {u"S1W2.hgt", 0, 0},
      {u"", 0, 0},
  };
  for (const Case& c : cases) {
    // Both outputs start at 99, so a zero expectation proves that the call wrote zero and did not
    // leave the value untouched.
    float lat = 99, lon = 99;
    tileOriginFromPath(c.path.c_str(), lat, lon);
    EXPECT_EQ(lat, c.lat) << std::string(c.path.begin(), c.path.end());
    EXPECT_EQ(lon, c.lon) << std::string(c.path.begin(), c.path.end());
  }
}

TEST(TileOrigin, SouthOfTheEquatorAtZeroIsNegativeZero) {
  float lat = 1, lon = 1;
  tileOriginFromPath(u"S00W001.hgt", lat, lon);
  // Negative zero compares equal to 0.0f, so only the signbit check shows that the S was applied.
  EXPECT_EQ(lat, 0.0f);
  EXPECT_TRUE(std::signbit(lat));
  EXPECT_EQ(lon, -1.0f);
}

TEST(TileOrigin, CharactersAreCutToTheirLowByte) {
  // U+0153 has low byte 0x53, 'S'; U+0134 has 0x34, '4'.
  float lat = 0, lon = 0;
  tileOriginFromPath(u"\u01534\u0134E006.hgt", lat, lon);
  // Once each character is cut to its low byte, the path reads as S44E006.
  EXPECT_EQ(lat, -44.0f);
  EXPECT_EQ(lon, 6.0f);
}

using TileLoad = TerrainTest;

TEST_F(TileLoad, ReadsSamplesBigEndianAndSigned) {
  // Most samples are r + k, so any cell can be checked by arithmetic. The 0x1234 corner shows the
  // byte order, and -32768 and -1 show that the high bit is read as a sign.
  loadTile([](int r, int k) -> int16_t {
    if (r == 0 && k == 0) return 0x1234;
    if (r == 1200 && k == 1200) return -32768;
    if (r == 600 && k == 601) return -1;
    return int16_t(r + k);
  });
  EXPECT_EQ(terrainTile.tileLoaded, 1);
  EXPECT_EQ(terrainTile.originLat, 45.0f);
  EXPECT_EQ(terrainTile.originLon, 6.0f);
  EXPECT_EQ(tileSample(0, 0), 0x1234);
  EXPECT_EQ(tileSample(1200, 1200), -32768);
  EXPECT_EQ(tileSample(600, 601), -1);
  EXPECT_EQ(tileSample(1200, 0), 1200);
  EXPECT_EQ(tileSample(17, 1000), 1017);
  EXPECT_NE(terrainTexture.bitmap, nullptr);
  EXPECT_NE(terrainTexture.dc, nullptr);
  BITMAP info = {};
  ASSERT_NE(GetObjectW(reinterpret_cast<HGDIOBJ>(terrainTexture.bitmap), sizeof(info), &info), 0);
  EXPECT_EQ(info.bmWidth, 240);
  EXPECT_EQ(info.bmHeight, 240);
}

TEST_F(TileLoad, OneArcSecondTileTakesEveryThirdSample) {
  std::string path = tilePath("S12W077.hgt");
  writeTileFile(
      path,
      [](int r, int k) {
        // At R = 1200 and K = 15 the sample is 8445 - 40000 = -31555. Place {400, 5} maps there,
        // so a negative value must survive the every-third-sample step.
        return int16_t((r * 7 + k * 3) % 30000 - (r == 3 * 400 && k == 3 * 5 ? 40000 : 0));
      },
      fineTileBytes, fineTileSize);
  ASSERT_TRUE(loadTerrainTile(nullptr, widen(path).c_str()));
  EXPECT_EQ(terrainTile.originLat, -12.0f);
  EXPECT_EQ(terrainTile.originLon, -77.0f);
  const std::pair<int, int> places[] = {{0, 0},   {0, 1},      {1, 0},   {1200, 1200},
                                        {400, 5}, {777, 1111}, {1200, 3}};
  for (auto [r, k] : places) {
    int R = 3 * r, K = 3 * k;
    int16_t expected = int16_t((R * 7 + K * 3) % 30000 - (R == 3 * 400 && K == 3 * 5 ? 40000 : 0));
    EXPECT_EQ(tileSample(r, k), expected) << r << "," << k;
  }
}

TEST_F(TileLoad, RefusesEveryOtherSize) {
  // writeTileFile pads or cuts each file to the listed size. Only tileBytes and fineTileBytes are
  // accepted, so every entry here lies near those sizes or at a degenerate one.
  const size_t sizes[] = {
      0, 1, 2402, tileBytes - 1, tileBytes + 1, tileBytes * 2, fineTileBytes - 1, fineTileBytes + 1};
  for (size_t size : sizes) {
    std::string path = tilePath("N45E006.hgt");
    writeTileFile(
        path, [](int, int) { return int16_t(100); }, size);
    EXPECT_FALSE(loadTerrainTile(nullptr, widen(path).c_str())) << size;
    EXPECT_EQ(terrainTile.tileLoaded, 0) << size;
    EXPECT_EQ(terrainTile.sampleData, nullptr) << size;
    EXPECT_EQ(tileSample(0, 0), 0) << size;
  }
}

TEST_F(TileLoad, MissingFileLeavesNoTile) {
  loadTile([](int, int) { return int16_t(5); });
  // The failed load comes after a good one, so this shows that failure drops the earlier tile
  // instead of keeping it.
  EXPECT_FALSE(loadTerrainTile(nullptr, widen(tilePath("N01E001.hgt")).c_str()));
  EXPECT_EQ(terrainTile.tileLoaded, 0);
  EXPECT_EQ(terrainTile.sampleData, nullptr);
}

TEST_F(TileLoad, SamplesOutsideTheGridReadAsZero) {
  loadTile([](int, int) { return int16_t(-7); });
  // All samples inside the grid are -7, so a zero here can only come from the range check; 1201
  // lies just past the last index, 1200.
  const std::pair<int, int> places[] = {{-1, 0}, {0, -1}, {1201, 0}, {0, 1201}, {5000, 5000}};
  for (auto [r, k] : places) EXPECT_EQ(tileSample(r, k), 0) << r << "," << k;
  EXPECT_EQ(tileSample(1200, 1200), -7);
}

TEST_F(TileLoad, SecondLoadReplacesTheTileAndTexture) {
  loadTile([](int, int) { return int16_t(1); }, "N10E020.hgt");
  loadTile([](int, int) { return int16_t(2); }, "S05W010.hgt");
  EXPECT_EQ(tileSample(300, 300), 2);
  EXPECT_EQ(terrainTile.originLat, -5.0f);
  EXPECT_EQ(terrainTile.originLon, -10.0f);
  EXPECT_NE(terrainTexture.dc, nullptr);
}

}  // namespace
