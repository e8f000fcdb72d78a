// The program's resources as the menu, the dialogs and the map view expect them.
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/command_ids.h"

namespace {

// The resources' texts are plain ASCII.
std::string text(const char16_t* s) {
  std::string out;
  // A null pointer gives an empty string, and any code unit of 128 or more becomes '?', so a
  // non-ASCII text shows up as a mismatch in the comparisons below.
  for (; s != nullptr && *s != 0; ++s) out += *s < 128 ? char(*s) : '?';
  return out;
}

// Writes one line per item, indented two spaces per level of depth, with the command identifier
// after the text only for leaf items; popups recurse one level deeper. For example, "Com" at depth
// 1 gives "  Com" and its child gives "    0 40139".
void renderMenu(const MenuItemTemplate* items, int count, int depth, std::string& out) {
  for (int i = 0; i < count; ++i) {
    const MenuItemTemplate& item = items[i];
    out += std::string(depth * 2, ' ') + text(item.text);
    if (item.popup == nullptr) out += " " + std::to_string(item.id);
    out += "\n";
    if (item.popup != nullptr) renderMenu(item.popup, item.popupCount, depth + 1, out);
  }
}

// A linear search of the menu table for IDM_MENU; it returns null when that menu is absent, which
// each menu test asserts against before rendering.
const MenuTemplate* menu102() {
  for (int i = 0; i < kestraResources.menuCount; ++i)
    if (kestraResources.menus[i].id == IDM_MENU) return &kestraResources.menus[i].menu;
  return nullptr;
}

// The first dialog whose resourceId matches wins; it returns null when no dialog has that id.
const DLGTEMPLATE* dialogById(int id) {
  for (int i = 0; i < kestraResources.dialogCount; ++i)
    if (kestraResources.dialogs[i]->resourceId == id) return kestraResources.dialogs[i];
  return nullptr;
}

// The returned pointer is into the bitmap table's own entry, so the image's pixels are read in
// place.
const PixelImage* bitmapById(int id) {
  for (int i = 0; i < kestraResources.bitmapCount; ++i)
    if (kestraResources.bitmaps[i].id == id) return &kestraResources.bitmaps[i].image;
  return nullptr;
}

}  // namespace

// The whole rendered tree is compared as one string, so any change to an item's text, order,
// nesting or identifier fails here.
TEST(MenuResource, TreeTextsAndIdentifiersAreTheCommandBarMenu) {
  const MenuTemplate* menu = menu102();
  ASSERT_NE(menu, nullptr);
  std::string rendered;
  renderMenu(menu->items, menu->count, 0, rendered);
  EXPECT_EQ(rendered, R"(&File
  Load 40040
  Load map set 40150
  &About 40003
  E&xit 40002
Se&t
  Com
    0 40139
    1 40038
    2 40007
    3 40008
    4 40009
    5 40010
    6 40011
    7 40012
    8 40013
    9 40014
  Baud
    4800 40015
    9600 40016
    19200 40017
    38400 40140
    57600 40018
    115200 40019
    Force 40056
  parity
    8N1 40049
    7N1 40050
    8E1 40051
    7E1 40052
    8O1 40053
    7O1 40054
  OFF 40072
&Go 40027
Stp 40071
Trk 40064
3D 40138
Clr 40073
Tools
  zoom
    x1 40035
    x1/2 40034
    x2 40033
  Invert 40057
  driving
    north up 40160
    course up 40161
    night 40163
    metric 40164
    nautical 40165
    imperial 40166
  Track
    on 40061
    off 40062
    clear 40063
    cursor 40070
  Autolog
    off 40074
    on 40075
    cursor 40076
    freq
      high 40081
      std 40082
      low 40083
    clear 40077
    display 40078
    info 40109
    save 40079
    load 40080
    erase 40084
  Manlog 40030
  NMEA 40039
  Shape
    load 40085
    size
      2048 40106
      1024 40107
      512 40108
    auto color
      on 40104
      off 40105
    text
      on 40113
      off 40114
    pen size
      1 40099
      2 40100
      3 40101
      4 40102
      5 40103
    pen color
      blue 40088
      red 40089
      green 40090
      cyan 40091
      yellow 40092
      pink 40093
      white 40094
      black 40095
      grey 40096
    intensity
      bright 40097
      dim 40098
  SRTM
    draw3D 40115
    load 40116
    view
      north 40117
      east 40118
      south 40119
      west 40120
    eye
      0 deg 40121
      30 deg 40122
      45 deg 40123
      60 deg 40124
      75 deg 40125
    zoom
      x1(93m/px) 40126
      x2 40127
      x4 40128
      x8 40129
    opt
      pseudo 40130
      lit gray 40131
      wire ps 40132
      wire lit 40133
      texture 40134
      V.scale
        z x 1 40135
        z x 2 40136
        z x 4 40137
  TbarON 40058
  TbarOFF 40059
  Record
    GPX track
      on 40190
      off 40191
    NMEA log
      on 40192
      off 40193
&Navigate
  load 40170
  save 40171
  mark 40172
  go to 40173
  route 40174
  route, nearest 40175
  next point 40176
  stop 40177
  clear 40178
  arrival
    20 m 40179
    50 m 40180
    100 m 40181
    200 m 40182
    500 m 40183
)");
}

// Every item is either a popup (no identifier, at least one child) or a
// command the dispatcher accepts, and no command appears twice.
TEST(MenuResource, EveryCommandIsUniqueAndInTheDispatchedRange) {
  const MenuTemplate* menu = menu102();
  ASSERT_NE(menu, nullptr);
  std::multiset<UINT> ids;
  // An explicit stack walks the tree depth first instead of recursing.
  std::vector<const MenuTemplate*> pending{menu};
  std::vector<MenuTemplate> popups;
  // pending holds pointers into popups, and the loop below still reads level while it pushes.
  // Reserving keeps push_back from reallocating, which would leave those pointers dangling, as
  // long as the tree holds no more than 64 popups.
  popups.reserve(64);
  while (!pending.empty()) {
    const MenuTemplate* level = pending.back();
    pending.pop_back();
    for (int i = 0; i < level->count; ++i) {
      const MenuItemTemplate& item = level->items[i];
      // ASSERT rather than EXPECT, since text() and the messages below would otherwise run on this
      // item.
      ASSERT_NE(item.text, nullptr);
      if (item.popup != nullptr) {
        // A popup carries identifier 0; only its children are commands.
        EXPECT_EQ(item.id, 0u) << text(item.text);
        EXPECT_GT(item.popupCount, 0) << text(item.text);
        popups.push_back({item.popup, item.popupCount});
        pending.push_back(&popups.back());
      } else {
        // The handheld's commands, map sets', the driving view's and
        // navigation's, which the dispatcher hands on first, and the
        // recording switches.
        bool handheld = item.id >= 40002u && item.id <= 40140u;
        // The ranges leave gaps. For example, 40145 lies between the handheld range and the map
        // sets' range, so an item with that id would fail.
        bool mapSets = item.id >= 40150u && item.id <= 40159u;
        bool drivingView = item.id >= 40160u && item.id <= 40169u;
        bool navigation = item.id >= 40170u && item.id <= 40189u;
        bool recording = item.id >= 40190u && item.id <= 40199u;
        EXPECT_TRUE(handheld || mapSets || drivingView || navigation || recording)
            << text(item.text) << " " << item.id;
        ids.insert(item.id);
      }
    }
  }
  // A duplicated identifier has a count of 2, so the expectation reports it once for each copy.
  for (UINT id : ids) EXPECT_EQ(ids.count(id), 1u) << id;
}

TEST(ModuleResources, StringsAndAccelerators) {
  std::vector<std::pair<UINT, std::string>> strings;
  for (int i = 0; i < kestraResources.stringCount; ++i)
    strings.emplace_back(kestraResources.strings[i].id, text(kestraResources.strings[i].text));
  // The pairs are compared in table order, so a reordered string table also fails.
  EXPECT_EQ(strings, (std::vector<std::pair<UINT, std::string>>{{1, "kestra2"}, {3, "KESTRA2"}}));

  ASSERT_EQ(kestraResources.acceleratorCount, 1);
  const AcceleratorResource& table = kestraResources.accelerators[0];
  EXPECT_EQ(table.id, 3);
  // The entries are checked by position, so the order of the table matters as well as its
  // contents.
  ASSERT_EQ(table.count, 5);
  // Alt with the character "/" (not a virtual key) and Alt with the key F4;
  // neither highlights the menu.
  EXPECT_EQ(table.entries[0].fVirt, FALT | FNOINVERT);
  EXPECT_EQ(table.entries[0].key, u'/');
  EXPECT_EQ(table.entries[0].cmd, 40003);
  EXPECT_EQ(table.entries[1].fVirt, FVIRTKEY | FALT | FNOINVERT);
  EXPECT_EQ(table.entries[1].key, VK_F4);
  EXPECT_EQ(table.entries[1].cmd, 40002);
  // The driving view's plain letters: C course up or north up, N night, U units.
  const std::pair<WORD, WORD> letters[] = {{'C', 40162}, {'N', 40163}, {'U', 40167}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(table.entries[2 + i].fVirt, FVIRTKEY | FNOINVERT);
    EXPECT_EQ(table.entries[2 + i].key, letters[i].first);
    EXPECT_EQ(table.entries[2 + i].cmd, letters[i].second);
  }
}

namespace {

// The "?" after the switch covers any value outside the six listed kinds.
const char* kindName(DialogItemKind kind) {
  switch (kind) {
    case DialogItemKind::Static: return "static";
    case DialogItemKind::PushButton: return "button";
    case DialogItemKind::DefPushButton: return "default";
    case DialogItemKind::Edit: return "edit";
    case DialogItemKind::Icon: return "icon";
    case DialogItemKind::ListBox: return "list";
  }
  return "?";
}

// A header line holds the quoted caption, the size as cx x cy, the font name and its point size.
// Each control line follows, with its kind, id, quoted text, x,y and cx x cy, for example "icon -1
// "" 13,13 20x20 icon 101".
std::string renderDialog(const DLGTEMPLATE& d) {
  std::string out = "\"" + text(d.caption) + "\" " + std::to_string(d.cx) + "x" + std::to_string(d.cy) + " " +
                    text(d.fontName) + " " + std::to_string(d.fontSize) + "\n";
  for (int i = 0; i < d.itemCount; ++i) {
    const DLGITEMTEMPLATE& c = d.items[i];
    out += std::string(kindName(c.kind)) + " " + std::to_string(c.id) + " \"" + text(c.text) + "\" " +
           std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.cx) + "x" +
           std::to_string(c.cy);
    if (c.kind == DialogItemKind::Icon) out += " icon " + std::to_string(c.iconId);
    out += "\n";
  }
  return out;
}

}  // namespace

TEST(DialogResources, TemplatesHoldTheirCaptionsSizesAndControls) {
  struct Case {
    int id;
    std::string expected;
  };
  // The Go to and Follow route dialogs, 132 and 133, carry the same three controls, so both
  // expectations share this text.
  const std::string navList =
      "list 1104 \"\" 7,3 121x72\n"
      "default 1 \"Go\" 7,79 58x14\n"
      "button 2 \"Cancel\" 70,79 58x14\n";
  const Case cases[] = {
      {103,
       "\"About kestra2\" 115x59 System 8\n"
       "icon -1 \"\" 13,13 20x20 icon 101\n"
       "static -1 \"KESTRA3D Ver. 0.2\" 38,10 70x8\n"
       "static -1 \"GPS moving map\" 37,22 65x8\n"
       "static -1 \"Version " KESTRA_VERSION "\" 13,37 82x8\n"},
      {107,
       "\"NMEA output\" 135x91 System 8\n"
       "edit 1005 \"\" 7,0 121x75\n"
       "default 1 \"OK\" 7,77 50x14\n"
       "button 1010 \"Clear\" 78,77 50x14\n"},
      {108,
       "\"Manual log\" 133x94 System 8\n"
       "edit 1006 \"\" 7,0 119x76\n"
       "default 1 \"OK\" 7,78 24x14\n"
       "button 1007 \"Save\" 41,78 23x14\n"
       "button 1008 \"Read\" 70,78 22x14\n"
       "button 1009 \"Clear\" 102,78 24x14\n"},
      {127,
       "\"Dialog\" 91x55 System 8\n"
       "static -1 \"Save autolog data?\" 7,7 77x20\n"
       "default 6 \"Yes\" 7,34 25x14\n"
       "button 7 \"No\" 58,34 26x14\n"},
      {128,
       "\"Dialog\" 94x64 System 8\n"
       "static -1 \"Load autolog file? This will erase the current logged data.\" 7,7 80x35\n"
       "default 6 \"Yes\" 7,43 25x14\n"
       "button 7 \"No\" 62,43 25x14\n"},
      {129,
       "\"Dialog\" 97x68 System 8\n"
       "static -1 \"Load shape file? You can keep loading many layers of shape files sequentially.\" "
       "7,7 83x35\n"
       "default 6 \"Yes\" 7,47 25x14\n"
       "button 7 \"No\" 65,47 25x14\n"},
      {130,
       "\"Dialog\" 78x55 System 8\n"
       "static -1 \"Load SRTM 90m hgt file?\" 7,7 64x20\n"
       "default 6 \"Yes\" 7,34 25x14\n"
       "button 7 \"No\" 46,34 25x14\n"},
      {131,
       "\"Waypoint\" 135x58 System 8\n"
       "static 1101 \"\" 7,5 121x10\n"
       "static -1 \"Name\" 7,19 24x10\n"
       "edit 1102 \"\" 33,17 95x13\n"
       "default 1 \"Save\" 7,37 36x14\n"
       "button 1103 \"Go to\" 49,37 36x14\n"
       "button 2 \"Cancel\" 92,37 36x14\n"},
      {132, "\"Go to\" 135x98 System 8\n" + navList},
      {133, "\"Follow route\" 135x98 System 8\n" + navList},
  };
  // Every listed id must be found, and the counts must match, so a dialog missing from this list
  // also fails.
  EXPECT_EQ(kestraResources.dialogCount, int(std::size(cases)));
  for (const Case& c : cases) {
    const DLGTEMPLATE* d = dialogById(c.id);
    ASSERT_NE(d, nullptr) << c.id;
    EXPECT_EQ(renderDialog(*d), c.expected) << c.id;
    EXPECT_EQ(d->x, 0);
    EXPECT_EQ(d->y, 0);
    // Masking and then comparing requires all four bits to be set while ignoring any other style
    // bits.
    EXPECT_EQ(d->style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME),
              WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME)
        << c.id;
  }
}

TEST(DialogResources, StylesThatChangeBehaviour) {
  // The About box closes only through the OK button in its caption.
  EXPECT_EQ(dialogById(103)->exStyle & WS_EX_CAPTIONOKBTN, WS_EX_CAPTIONOKBTN);
  // Item 1 is the first text line after the icon; with SS_NOPREFIX an & in it is drawn as is
  // instead of underlining the next letter.
  EXPECT_EQ(dialogById(103)->items[1].style & SS_NOPREFIX, SS_NOPREFIX);
  // Dialogs 131 to 133 are not checked for this style.
  for (int id : {107, 108, 127, 128, 129, 130})
    EXPECT_EQ(dialogById(id)->exStyle & WS_EX_CAPTIONOKBTN, 0u) << id;

  const DWORD multiLine = ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
  const DLGITEMTEMPLATE& nmeaEdit = dialogById(107)->items[0];
  EXPECT_EQ(nmeaEdit.style & (multiLine | WS_BORDER | WS_VSCROLL), multiLine | WS_BORDER | WS_VSCROLL);
  // The NMEA box must accept typing, so it has to be editable, not read-only.
  EXPECT_EQ(nmeaEdit.style & ES_READONLY, 0u);
  const DLGITEMTEMPLATE& manualLogEdit = dialogById(108)->items[0];
  // Only the multi-line bits are required here; border and scroll bars are left free for the
  // manual log.
  EXPECT_EQ(manualLogEdit.style & multiLine, multiLine);
  EXPECT_EQ(manualLogEdit.style & ES_READONLY, 0u);
}

// A control reaching past its dialog, or two controls on top of each other,
// would be cut off or unusable on the small screen.
TEST(DialogResources, ControlsFitTheirDialogAndDoNotOverlap) {
  for (int i = 0; i < kestraResources.dialogCount; ++i) {
    const DLGTEMPLATE& d = *kestraResources.dialogs[i];
    for (int a = 0; a < d.itemCount; ++a) {
      const DLGITEMTEMPLATE& c = d.items[a];
      EXPECT_GE(c.x, 0);
      EXPECT_GE(c.y, 0);
      // The right edge must fall within the dialog. For example, the Clear button of dialog 108
      // ends at 102 + 24 = 126, within its width of 133.
      EXPECT_LE(c.x + c.cx, d.cx) << d.resourceId << " item " << a;
      EXPECT_LE(c.y + c.cy, d.cy) << d.resourceId << " item " << a;
      for (int b = a + 1; b < d.itemCount; ++b) {
        const DLGITEMTEMPLATE& o = d.items[b];
        // Two rectangles are apart when one lies wholly left of, right of, above or below the
        // other. Shared edges count as apart because of <=. In dialog 108, Save ends at 41 + 23 =
        // 64 and Read starts at 70.
        const bool apart = c.x + c.cx <= o.x || o.x + o.cx <= c.x || c.y + c.cy <= o.y || o.y + o.cy <= c.y;
        EXPECT_TRUE(apart) << d.resourceId << " items " << a << " and " << b;
      }
    }
  }
}

TEST(BitmapResources, MarkersAreSolidSquaresOfTheirColour) {
  struct Case {
    int id, side;
    COLORREF colour;
  };
  // The two colours are drawn in two sizes: 6 by 6 and 2 by 2.
  const Case cases[] = {
      {122, 6, RGB(0, 255, 0)},
      {124, 6, RGB(255, 0, 0)},
      {114, 2, RGB(0, 255, 0)},
      {121, 2, RGB(255, 0, 0)},
  };
  for (const Case& c : cases) {
    const PixelImage* image = bitmapById(c.id);
    ASSERT_NE(image, nullptr) << c.id;
    EXPECT_EQ(image->width, c.side) << c.id;
    EXPECT_EQ(image->height, c.side) << c.id;
    // Each of the side × side pixels, read as one contiguous run, must equal the marker's colour.
    EXPECT_TRUE(std::all_of(image->pixels, image->pixels + c.side * c.side, [&](COLORREF p) {
      return p == c.colour;
    })) << c.id;
  }
}

TEST(IconResource, IconIsAPictureNotABlankSquare) {
  ASSERT_EQ(kestraResources.iconCount, 1);
  EXPECT_EQ(kestraResources.icons[0].id, 101);
  const PixelImage& icon = kestraResources.icons[0].image;
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  // Counting distinct pixel values; at least three rules out a single-colour square and a
  // two-colour one.
  std::set<COLORREF> colours(icon.pixels, icon.pixels + icon.width * icon.height);
  EXPECT_GE(colours.size(), 3u);
}
