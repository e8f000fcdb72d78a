// The layer pen and the attribute rules, checked on the pen and text colour
// that the canvas context holds after each record.
#include <gtest/gtest.h>

#include "shape_test_support.h"
#include "shapes/shape_render.h"
#include "shapes/shape_style.h"

using namespace shapetest;

namespace {

// A small canvas context and one fixture's table, as a load would have them.
class StyleTest : public ::testing::Test {
 protected:
  // Every test starts from the start-up state, with a 64×64 8-bit bitmap selected into a fresh
  // memory context. The styling code sets its pen and text colour on that context.
  void SetUp() override {
    resetMapState();
    mapCanvas.pictureBitmap = CreateBitmap(64, 64, 1, 8, nullptr);
    mapCanvas.pictureDc = CreateCompatibleDC(nullptr);
    SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(mapCanvas.pictureBitmap));
  }
  void TearDown() override {
    // Ends any styles a test left begun, before the state reset, so they do not reach the next
    // test.
    endFeatureStyles();
    resetMapState();
  }
  // The set's table points into table's buffer, so table must stay loaded while set is in use.
  // Labels are decoded as non-UTF-8.
  void useTable(const std::string& base) {
    ASSERT_TRUE(readWholeFile(widen(fixture(base + ".dbf")).c_str(), table));
    set.dbfImage = table.data;
    set.dbfSize = table.size;
    readDbfTable(set.dbfImage, set.dbfSize, set.table);
    set.utf8Labels = false;
  }
  PenObject* pen() { return mapCanvas.pictureDc->pen; }
  COLORREF textColour() { return mapCanvas.pictureDc->textColour; }
  std::u16string label() { return featureStyle.labelText; }

  HWND window = testWindow();  // the platform the drawing runs on
  FileImage table;
  ShapefileSet set;
};

// Each expected component is the setting divided by the intensity, with the fraction dropped:
// 100/1.5 gives 66 and 255/1.5 gives 170. An intensity of 1.0 leaves the colour as it is.
TEST_F(StyleTest, LayerPenFollowsColourWidthAndIntensity) {
  struct Case {
    int red, green, blue, width;
    float intensity;
    COLORREF expected;
  } cases[] = {
      {255, 255, 0, 2, 1.0f, RGB(255, 255, 0)},      // defaults
      {100, 100, 100, 2, 1.5f, RGB(66, 66, 66)},     // grey, dim
      {255, 255, 255, 4, 1.5f, RGB(170, 170, 170)},  // white, dim
      {0, 0, 255, 1, 1.5f, RGB(0, 0, 170)},
  };
  for (const Case& c : cases) {
    shapeSettings.penRed = c.red;
    shapeSettings.penGreen = c.green;
    shapeSettings.penBlue = c.blue;
    shapeSettings.penWidth = c.width;
    shapeSettings.intensity = c.intensity;
    useTable("mixed");
    // Begun and ended once per case, so each case's settings reach a fresh layer pen.
    beginFeatureStyles(set);
    EXPECT_EQ(pen()->colour, c.expected) << c.red << "," << c.green << "," << c.blue;
    EXPECT_EQ(pen()->width, c.width);
    endFeatureStyles();
  }
}

// Field entries are name, width and offset. In the styles table the class field comes right after
// the name field, so its offset equals the name length. Mixed-case spellings are not matched.
TEST_F(StyleTest, ColumnsAreFoundByExactName) {
  useTable("styles");
  FeatureColumns found = findFeatureColumns(set.table);
  EXPECT_TRUE(found.nameFound);
  EXPECT_TRUE(found.classFound);
  EXPECT_TRUE(found.roadFound);
  EXPECT_EQ(found.nameOffset, 0);
  EXPECT_EQ(found.classOffset, found.nameLength);

  DbfTable mixed;
  mixed.fields = {{"Name", 10, 0}, {"F_Code_Des", 10, 10}, {"rtt_DESCRI", 10, 20}};
  FeatureColumns none = findFeatureColumns(mixed);
  EXPECT_FALSE(none.nameFound || none.classFound || none.roadFound);

  // The last matching field of a role wins; lower case names count.
  DbfTable several;
  several.fields = {{"NAM", 4, 0}, {"name", 6, 4}, {"f_code_des", 8, 10}, {"rtt_descri", 3, 18}};
  FeatureColumns last = findFeatureColumns(several);
  EXPECT_EQ(last.nameOffset, 4);
  EXPECT_EQ(last.nameLength, 6);
  EXPECT_EQ(last.classOffset, 10);
  EXPECT_EQ(last.classLength, 8);
  EXPECT_EQ(last.roadLength, 3);
}

// Records 0 to 7 are applied in order, and state carries over between them. A record with no match
// keeps the previous pen. A road class can change shapeSettings.penWidth, which later records and
// the next beginFeatureStyles go on using.
TEST_F(StyleTest, AttributeRulesPickPenLabelColourAndText) {
  useTable("styles");
  beginFeatureStyles(set);
  const COLORREF yellow = RGB(255, 255, 0), blue = RGB(0, 0, 255);
  struct Case {
    const char* what;
    COLORREF pen;
    int width;
    COLORREF text;
    int penWidthAfter;
    std::u16string label;  // twelve bytes of the field, blanks included
  } cases[] = {
      {"Water", blue, 2, blue, 2, u"Lake        "},
      {"no match keeps the Water pen", blue, 2, yellow, 2, u"Meadow      "},
      {"Railroad is Rail, not Road", RGB(170, 0, 0), 3, yellow, 3, u"Line 4      "},
      {"Road with Primary Route", RGB(170, 170, 170), 5, yellow, 5, u"High St     "},
      {"Water and Trees", RGB(0, 170, 0), 2, blue, 2, u"Wood Pond   "},
      {"UNK with blanks", RGB(0, 170, 0), 2, yellow, 2, u""},
      {"Unknown is not filtered", RGB(0, 170, 0), 2, yellow, 2, u"Unknown Plac"},
      {"unknown; Secondary road class", RGB(0, 170, 0), 2, yellow, 3, u""},
  };
  int i = 0;
  for (const Case& c : cases) {
    applyFeatureStyle(set, i++);
    EXPECT_EQ(pen()->colour, c.pen) << c.what;
    EXPECT_EQ(pen()->width, c.width) << c.what;
    EXPECT_EQ(textColour(), c.text) << c.what;
    // Every record leaves the background mode transparent, so labels do not paint a box.
    EXPECT_EQ(mapCanvas.pictureDc->bkMode, TRANSPARENT) << c.what;
    EXPECT_EQ(shapeSettings.penWidth, c.penWidthAfter) << c.what;
    EXPECT_EQ(label(), c.label) << c.what;
  }
  // The width the rules leave is the next load's layer pen width.
  endFeatureStyles();
  // The last case left penWidth at 3, and the new layer pen takes it.
  beginFeatureStyles(set);
  EXPECT_EQ(pen()->width, 3);
}

TEST_F(StyleTest, RoadWithoutRoadClassUsesCurrentWidth) {
  // In the noroad table, record 0 is a road with no road class column. It gets the grey road pen
  // at the current width, and the width setting stays 4.
  useTable("noroad");
  shapeSettings.penWidth = 4;
  beginFeatureStyles(set);
  applyFeatureStyle(set, 0);
  EXPECT_EQ(pen()->colour, RGB(170, 170, 170));
  EXPECT_EQ(pen()->width, 4);
  EXPECT_EQ(shapeSettings.penWidth, 4);
}

// With auto colour off, every record draws with the dimmed layer pen, 100/1.5 giving 66, at width
// 2. Road classes do not touch penWidth.
TEST_F(StyleTest, AutoColourOffKeepsLayerPenAndUserColours) {
  useTable("styles");
  shapeSettings.autoColour = 0;
  shapeSettings.penRed = 100;
  shapeSettings.penGreen = 100;
  shapeSettings.penBlue = 100;
  shapeSettings.intensity = 1.5f;
  beginFeatureStyles(set);
  for (int i = 0; i < 8; ++i) {
    applyFeatureStyle(set, i);
    EXPECT_EQ(pen()->colour, RGB(66, 66, 66)) << i;
    EXPECT_EQ(pen()->width, 2) << i;
    // Labels are in the user's colour without the dimming.
    EXPECT_EQ(textColour(), RGB(100, 100, 100)) << i;
  }
  EXPECT_EQ(shapeSettings.penWidth, 2);
  // Record 7 leaves an empty label, but record 6 still gives its text, so labels are read even
  // with auto colour off.
  EXPECT_EQ(label(), u"");
  applyFeatureStyle(set, 6);
  EXPECT_EQ(label(), u"Unknown Plac");
}

// Each label is the field's bytes only, cut at the field width. Non-UTF-8 tables map one byte to
// one character. UTF-8 tables drop a character cut off at the end of the field.
TEST_F(StyleTest, LabelsStopAtTheFieldAndDecodeByCodePage) {
  struct Case {
    const char* table;
    bool utf8;
    int record;
    std::u16string label;
  } cases[] = {
      {"narrow", false, 0, u"ABCDE"},  // the next field's bytes are not shown
      {"narrow", false, 1, u"Q    "},
      {"labels_latin1", false, 0, u"Caf\u00e9 \u00c5s     "},
      {"labels_latin1", false, 1, u"Stra\u00dfe      "},
      {"labels_utf8", true, 0, u"Caf\u00e9 \u00c5s   "},
      {"labels_utf8", true, 1, u"\u6771\u4eac\u99c5\u524d"},
      {"labels_utf8", true, 2, u"AB\u6771\u4eac\u99c5"},  // cut inside the last character
  };
  for (const Case& c : cases) {
    // Each case gets its own image and set, so the set's pointers reach only that case's buffer.
    // The buffer stays alive until endFeatureStyles.
    FileImage image;
    ASSERT_TRUE(readWholeFile(widen(fixture(std::string(c.table) + ".dbf")).c_str(), image));
    ShapefileSet one;
    one.dbfImage = image.data;
    one.dbfSize = image.size;
    readDbfTable(one.dbfImage, one.dbfSize, one.table);
    one.utf8Labels = c.utf8;
    beginFeatureStyles(one);
    applyFeatureStyle(one, c.record);
    EXPECT_EQ(label(), c.label) << c.table << " " << c.record;
    endFeatureStyles();
  }
}

// Index 500 is past the table's rows and -1 is below it. Both clear the label but keep the pen
// that record 0 chose.
TEST_F(StyleTest, RecordsPastTheTableHaveNoLabelOrClass) {
  useTable("styles");
  beginFeatureStyles(set);
  applyFeatureStyle(set, 0);
  applyFeatureStyle(set, 500);
  EXPECT_EQ(label(), u"");
  EXPECT_EQ(pen()->colour, RGB(0, 0, 255));  // the Water pen stays
  applyFeatureStyle(set, -1);
  EXPECT_EQ(label(), u"");
}

}  // namespace
