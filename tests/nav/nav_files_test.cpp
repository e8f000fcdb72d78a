// Waypoint and route files: GPX that passes the schema and survives gpsbabel,
// what the reader takes from other tools, and refusals that keep the set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/command_ids.h"
#include "core/program_state.h"
#include "nav/nav_commands.h"
#include "nav/nav_gpx.h"
#include "nav/nav_state.h"
#include "nav/navigation.h"
#include "tests/support/gpx_check.h"
#include "tests/support/test_backend.h"
#include "tests/support/test_files.h"

namespace {

using Boxes = std::vector<std::u16string>;

// Five waypoints and two routes, with five route points between the routes. The set covers
// non-ASCII names, XML special characters, quotes, empty descriptions, and extreme positions at
// -180 longitude and -90 latitude. Each comparison builds a fresh copy to compare against.
NavSet sampleSet() {
  NavSet set;
  set.waypoints = {
      {51.5007292, -0.1246254, "Big Ben", "a clock"},
      {35.6585805, 139.7454329, "東京タワー", "タワー & <展望台>"},
      {-33.8567844, 151.2152967, "Opera \"House\"", ""},
      {0.0, -180.0, "Date line", ""},
      {-90.0, 0.0, "South Pole", "the end of the line"},
  };
  set.routes = {
      {"Loop",
       "round the island",
       {{0.5, 0.5, "A", ""}, {0.5, 0.51, "B", "the bridge"}, {0.51, 0.51, "C", ""}}},
      {"서울 walk", "", {{37.5665, 126.978, "시청", ""}, {37.5796, 126.977, "경복궁", ""}}},
  };
  return set;
}

// gpsbabel gives a point without a description its name as one.
void expectSameSet(const NavSet& got, const NavSet& want, const char* what, bool emptyDescriptions = true) {
  // Positions compare within 1e-7 degrees, so a round trip through text needs to keep only about
  // seven decimals; names always compare exactly.
  auto same = [&](const Waypoint& a, const Waypoint& b) {
    EXPECT_NEAR(a.latitude, b.latitude, 1e-7) << what << " " << b.name;
    EXPECT_NEAR(a.longitude, b.longitude, 1e-7) << what << " " << b.name;
    EXPECT_EQ(a.name, b.name) << what;
    // With emptyDescriptions false, an empty description in want goes unchecked, so a description
    // that gpsbabel filled in from the name doesn't fail the comparison.
    if (emptyDescriptions || !b.description.empty()) {
      EXPECT_EQ(a.description, b.description) << what << " " << b.name;
    }
  };
  // ASSERT rather than EXPECT on the counts, because the loop below indexes got by want's size.
  ASSERT_EQ(got.waypoints.size(), want.waypoints.size()) << what;
  for (size_t i = 0; i < want.waypoints.size(); ++i) same(got.waypoints[i], want.waypoints[i]);
  ASSERT_EQ(got.routes.size(), want.routes.size()) << what;
  for (size_t r = 0; r < want.routes.size(); ++r) {
    EXPECT_EQ(got.routes[r].name, want.routes[r].name) << what;
    if (emptyDescriptions || !want.routes[r].description.empty()) {
      EXPECT_EQ(got.routes[r].description, want.routes[r].description) << what;
    }
    ASSERT_EQ(got.routes[r].points.size(), want.routes[r].points.size()) << what;
    for (size_t i = 0; i < want.routes[r].points.size(); ++i)
      same(got.routes[r].points[i], want.routes[r].points[i]);
  }
}

// Output is discarded and std::system's status is returned, which is 0 only when the command
// succeeded.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Feeds the whole text in one call, then calls finish, then reads the error. The returned set
// holds whatever the sink collected, even when error is not None.
NavSet parsed(const std::string& text, GpxError& error) {
  NavSet set;
  NavGpxSet sink(set);
  GpxReader reader(sink);
  reader.feed(text.data(), text.size());
  reader.finish();
  error = reader.error();
  return set;
}

class NavFiles : public ::testing::Test {
 protected:
  // The backend is held by reference, so its records from earlier tests are cleared here before
  // each one.
  void SetUp() override {
    resetProgramState();
    backend.clear();
  }
  // Queues one chooser answer, the full path of file in the scratch folder, then runs the command;
  // the test stops if the id isn't handled.
  void command(int id, const std::string& file) {
    backend.chooserAnswers = {folder.path16(file)};
    ASSERT_TRUE(handleNavigationCommand(testWindow(), id));
  }

  TestBackend& backend = testBackend();
  ScratchFolder folder{"nav_files"};
};

TEST_F(NavFiles, SavedSetPassesTheSchemaAndSurvivesGpsbabel) {
  const NavSet set = sampleSet();
  navState.set = set;
  command(IDM_NAV_SAVE, "saved.gpx");
  EXPECT_EQ(backend.boxes, Boxes{});
  EXPECT_EQ(gpxProblems(folder.path("saved.gpx")), "");
  ASSERT_EQ(run("gpsbabel -i gpx -f '" + folder.path("saved.gpx") + "' -o gpx -F '" +
                folder.path("babel.gpx") + "'"),
            0)
      << "gpsbabel is missing: install gpsbabel";
  for (const char* file : {"saved.gpx", "babel.gpx"}) {
    resetProgramState();
    command(IDM_NAV_LOAD, file);
    // Only the program's own file is held to its empty descriptions; the gpsbabel copy may have
    // filled them in from the names.
    expectSameSet(navState.set, set, file, file == std::string("saved.gpx"));
  }
  // One box per load, the same for both files: five waypoints and two routes with five points in
  // all.
  EXPECT_EQ(backend.boxes, (Boxes{u"waypoints read: 5 waypoints, 2 routes (5 points)",
                                  u"waypoints read: 5 waypoints, 2 routes (5 points)"}));
}

TEST_F(NavFiles, RefusalsKeepTheLoadedSet) {
  folder.write("good.gpx", formatNavGpx(sampleSet()));
  command(IDM_NAV_LOAD, "good.gpx");
  ASSERT_EQ(navState.set.waypoints.size(), 5u);
  // Following route 0 makes its first point, A, the target, which every refused load below must
  // leave in place.
  followRoute(0, false, NavFix{});
  struct Case {
    const char* file;
    const char* text;
    const char16_t* box;
  } cases[] = {
      {"track.gpx", "<gpx><trk><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></gpx>",
       u"Error: no waypoint or route in the file"},
      {"empty.gpx", "<gpx version='1.1'/>", u"Error: no waypoint or route in the file"},
      {"text.gpx", "2:1,2,3,", u"Error: not a GPX file"},
      {"kml.gpx", "<kml><Placemark/></kml>", u"Error: not a GPX file"},
      {"cut.gpx", "<gpx><wpt lat='1' lon='2'><name>half", u"Error: not a GPX file"},
      {"nolon.gpx", "<gpx><wpt lat='1'/></gpx>", u"Error: not a GPX file"},
      {"word.gpx", "<gpx><wpt lat='north' lon='2'/></gpx>", u"Error: not a GPX file"},
      {"nothing.gpx", nullptr, u"Error: can't read GPX file"},
  };
  for (const Case& c : cases) {
    backend.clear();
    // nothing.gpx has no text, so it is never written and the load can't open it.
    if (c.text) folder.write(c.file, c.text);
    command(IDM_NAV_LOAD, c.file);
    EXPECT_EQ(backend.boxes, Boxes{c.box}) << c.file;
    // After each refusal the set still equals the sample loaded from good.gpx at the start.
    expectSameSet(navState.set, sampleSet(), c.file);
    EXPECT_EQ(navigationTargetName(), "A") << c.file;
  }
  // Nothing to save is said, and no file is written.
  backend.clear();
  // With an empty set, save refuses before any file chooser opens, which the empty choosers list
  // confirms.
  navState.set = NavSet{};
  ASSERT_TRUE(handleNavigationCommand(testWindow(), IDM_NAV_SAVE));
  EXPECT_EQ(backend.boxes, Boxes{u"Error: no waypoint or route to save"});
  EXPECT_TRUE(backend.choosers.empty());
}

// What other tools write: prefixes, entities, CDATA, names after the points,
// names inside extensions, and positions off the globe.
TEST_F(NavFiles, ReadsWhatOtherToolsWrite) {
  // Expected from this text: prefixed elements read as GPX, the ISO-8859-1 byte E9 decoded, the
  // extension's name ignored, padded and signed numbers accepted, the waypoint at latitude 91
  // dropped, and CDATA kept as text. A route name after its points is also taken, and both the
  // empty route and the track are dropped.
  const char* text =
      "<?xml version='1.0' encoding='ISO-8859-1'?>\n"
      "<g:gpx xmlns:g='http://www.topografix.com/GPX/1/1'>"
      "<g:wpt lon=' 2.5 ' lat='+48.'><g:name>Caf\xE9 &amp; bar</g:name>"
      "<g:extensions><x:name xmlns:x='urn:x'>not this</x:name></g:extensions></g:wpt>"
      "<wpt lat='91' lon='0'><name>off the globe</name></wpt>"
      "<wpt lat='1' lon='1'><desc><![CDATA[<b>bold</b>]]></desc></wpt>"
      "<rte><rtept lat='1' lon='1'/><rtept lat='2' lon='2'><name>two</name></rtept><name>late "
      "name</name></rte>"
      "<rte><name>empty</name></rte>"
      "<trk><trkseg><trkpt lat='5' lon='5'/></trkseg></trk>"
      "</g:gpx>";
  GpxError error;
  NavSet set = parsed(text, error);
  EXPECT_EQ(error, GpxError::None);
  NavSet want;
  // Two waypoints remain; the CDATA description keeps its tags as plain characters.
  want.waypoints = {{48.0, 2.5, "Caf\u00E9 & bar", ""}, {1, 1, "", "<b>bold</b>"}};
  want.routes = {{"late name", "", {{1, 1, "", ""}, {2, 2, "two", ""}}}};
  expectSameSet(set, want, "other tools");
}

// Builds entities ten levels deep, each referring to the previous one ten times, so l9 would
// expand to 10^9 copies of its three letters.
std::string billionLaughs() {
  std::string text = "<!DOCTYPE gpx [<!ENTITY l0 'lol'>";
  for (int i = 1; i <= 9; ++i) {
    text += "<!ENTITY l" + std::to_string(i) + " '";
    for (int k = 0; k < 10; ++k) text += "&l" + std::to_string(i - 1) + ";";
    text += "'>";
  }
  return text + "]><gpx><wpt lat='1' lon='1'><name>&l9;</name></wpt></gpx>";
}

// Each case gives the expected error and, for an accepted file, the length the single waypoint's
// name must have.
TEST_F(NavFiles, HostileFilesAreRefusedWithoutHarm) {
  struct Case {
    std::string text;
    GpxError error;
    size_t nameLength = 0;
  } cases[] = {
      // The file's own entities expand, within bounds; an external one is never fetched.
      {"<!DOCTYPE gpx [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>]>"
       "<gpx><wpt lat='1' lon='1'><name>&b;</name></wpt></gpx>",
       GpxError::None, 100},
      {billionLaughs(), GpxError::NotXml},
      {"<!DOCTYPE gpx [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><gpx><wpt lat='1' "
       "lon='1'><name>&e;</name></wpt></gpx>",
       GpxError::NotXml},
      {"<gpx><wpt lat='1' lon='1'><wpt lat='1' lon='1'/></wpt></gpx>", GpxError::BadPoint},
      {"<gpx><wpt lat='1e5' lon='1'/></gpx>", GpxError::BadPoint},
      {"", GpxError::NotXml},
      // A name of a megabyte is cut, not kept whole.
      {"<gpx><wpt lat='1' lon='1'><name>" + std::string(1 << 20, 'x') + "</name></wpt></gpx>", GpxError::None,
       NavGpxSet::nameLimit},
  };
  for (const Case& c : cases) {
    GpxError error;
    NavSet set = parsed(c.text, error);
    EXPECT_EQ(error, c.error) << c.text.substr(0, 80);
    // Only accepted files are checked for content: exactly one waypoint, with a name of 100
    // characters from entity b (ten copies of the ten-letter a), or cut to nameLimit in the
    // megabyte case.
    if (c.error == GpxError::None) {
      ASSERT_EQ(set.waypoints.size(), 1u);
      EXPECT_EQ(set.waypoints[0].name.size(), c.nameLength);
    }
  }
}

}  // namespace
