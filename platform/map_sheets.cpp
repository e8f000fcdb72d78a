// Map sets: the folder walked once, each sheet's header read through GDAL with
// its neighbours named (so GDAL lists no folder itself), and the composing
// tile source behind the set's bitmap.
#include "platform/map_sheets.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/geo_module.h"
#include "platform/tiled_bitmap.h"
#include "platform/utf8.h"

namespace {

// A folder tree of this many entries, or this deep, is read no further.
constexpr size_t kMostEntries = 200000;
constexpr int kDeepest = 32;

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Entry {
  std::string name;
  bool file = false, folder = false;
};

// A folder's entries with what each is; links to files count as files.
std::vector<Entry> listFolder(const std::string& path, size_t& budget) {
  std::vector<Entry> entries;
  DIR* dir = opendir(path.c_str());
  if (!dir) return entries;
  const int fd = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    if (budget == 0) break;
    --budget;
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    Entry entry{name};
    struct stat st;
    if (e->d_type == DT_REG) {
      entry.file = true;
    } else if (e->d_type == DT_DIR) {
      entry.folder = true;
    } else if (fstatat(fd, name.c_str(), &st, 0) == 0) {
      // A link to a folder could lead back up the tree: only files are followed.
      struct stat own;
      const bool link = fstatat(fd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
      entry.file = S_ISREG(st.st_mode);
      entry.folder = S_ISDIR(st.st_mode) && !link;
    }
    if (entry.file || entry.folder) entries.push_back(std::move(entry));
  }
  closedir(dir);
  return entries;
}

std::string extensionOf(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : lower(name.substr(dot + 1));
}

std::string stemOf(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool isPicture(const std::string& ext) {
  return ext == "bmp" || ext == "png" || ext == "jpg" || ext == "jpeg";
}

// Mosaics of sheets (VRT) stay out: their sheets are in the set themselves,
// and the gaps between them would hide the sheets under.
bool isSheetFile(const std::string& ext) {
  return ext == "tif" || ext == "tiff" || ext == "kap" || ext == "mbtiles" || ext == "gpkg" || isPicture(ext);
}

// Whether a picture has georeferencing beside it that GDAL reads: a world
// file, a MapInfo table or an .aux.xml.
bool hasWorldFile(const std::string& name, const std::unordered_set<std::string>& lowered) {
  const std::string stem = lower(stemOf(name)), ext = extensionOf(name);
  const std::string names[] = {lower(name) + ".aux.xml", stem + ".wld", stem + ".tab", stem + "." + ext + "w",
                               stem + "." + ext.substr(0, 1) + ext.substr(ext.size() - 1) + "w"};
  for (const std::string& n : names)
    if (lowered.count(n)) return true;
  return false;
}

void walk(const GeoModule* module, const std::string& root, const std::string& relative, int depth,
          size_t& budget, MapSheetFolder& found) {
  const std::string folder = relative.empty() ? root : root + "/" + relative;
  std::vector<Entry> entries = listFolder(folder, budget);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  std::unordered_set<std::string> lowered;
  // The files of each stem: "sheet.tif.ovr" and "sheet.tfw" are sheet's.
  std::unordered_map<std::string, std::vector<size_t>> byStem;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].file) continue;
    const std::string low = lower(entries[i].name);
    lowered.insert(low);
    for (size_t dot = low.find('.'); dot != std::string::npos; dot = low.find('.', dot + 1))
      byStem[low.substr(0, dot)].push_back(i);
  }
  for (const Entry& e : entries) {
    if (!e.file) continue;
    const std::string ext = extensionOf(e.name);
    if (!isSheetFile(ext)) continue;
    const std::string stem = lower(stemOf(e.name));
    const std::vector<size_t>& family = byStem[stem];
    std::string ndx;
    for (size_t i : family)
      if (lower(entries[i].name) == stem + ".ndx") ndx = entries[i].name;
    // A picture with nothing beside it to place it is no sheet.
    if (isPicture(ext) && ndx.empty() && !hasWorldFile(e.name, lowered)) continue;
    MapSheetHeader sheet;
    sheet.path = folder + "/" + e.name;
    for (size_t i : family) sheet.siblings.push_back(entries[i].name);
    std::vector<const char*> siblings;
    for (const std::string& s : sheet.siblings) siblings.push_back(s.c_str());
    siblings.push_back(nullptr);
    GeoSheetHeader header;
    const std::string name = relative.empty() ? e.name : relative + "/" + e.name;
    if (!module->readSheetHeader(sheet.path.c_str(), siblings.data(), &header)) {
      // A GeoPackage of vector layers is no damaged map.
      if (!header.vectorOnly) found.unreadable.push_back(name);
      continue;
    }
    sheet.width = header.width;
    sheet.height = header.height;
    if (header.georeferenced) {
      sheet.georeferenced = true;
      std::copy(header.geoTransform, header.geoTransform + 6, sheet.geoTransform);
      sheet.crs = header.wkt ? header.wkt : "";
      module->freeText(header.wkt);
    } else if (isPicture(ext) && !ndx.empty()) {
      sheet.calibrationPath = folder + "/" + ndx;
    } else {
      continue;  // a picture without georeferencing (a legend, a scan) is no sheet
    }
    found.sheets.push_back(std::move(sheet));
  }
  if (depth >= kDeepest) return;
  for (const Entry& e : entries)
    if (e.folder)
      walk(module, root, relative.empty() ? e.name : relative + "/" + e.name, depth + 1, budget, found);
}

class MosaicReader : public TileReader {
 public:
  MosaicReader(const GeoModule* m, void* h) : module(m), handle(h) {}
  ~MosaicReader() override { module->closeMosaic(handle); }
  bool read(int64_t x, int64_t y, int w, int h, int outW, int outH, COLORREF* out, size_t stride) override {
    return module->readMosaic(handle, int(x), int(y), w, h, outW, outH, out, stride);
  }

 private:
  const GeoModule* module;
  void* handle;
};

// The sheets as the module takes them; every reader opens its own copy.
class MosaicSource : public TileSource {
 public:
  MosaicSource(const GeoModule* m, const MapSetGrid& g, const std::vector<MapSetSheet>& s)
      : module(m), grid(g), sheets(s) {
    for (const MapSetSheet& sheet : sheets) {
      std::vector<const char*> names;
      for (const std::string& n : sheet.siblings) names.push_back(n.c_str());
      names.push_back(nullptr);
      siblings.push_back(std::move(names));
    }
    for (size_t i = 0; i < sheets.size(); ++i) {
      GeoMosaicSheet c{};
      c.path = sheets[i].path.c_str();
      c.siblings = siblings[i].data();
      c.crs = sheets[i].crs.c_str();
      std::copy(sheets[i].geoTransform, sheets[i].geoTransform + 6, c.geoTransform);
      std::copy(sheets[i].box, sheets[i].box + 4, c.box);
      c.detail = sheets[i].detail;
      entries.push_back(c);
    }
    spec.crs = grid.crs.c_str();
    std::copy(grid.geoTransform, grid.geoTransform + 6, spec.geoTransform);
    spec.width = grid.width;
    spec.height = grid.height;
    spec.sheets = entries.data();
    spec.sheetCount = int(entries.size());
  }
  std::unique_ptr<TileReader> newReader() override {
    void* handle = module->openMosaic(&spec);
    if (!handle) return nullptr;
    return std::make_unique<MosaicReader>(module, handle);
  }

 private:
  const GeoModule* module;
  MapSetGrid grid;
  std::vector<MapSetSheet> sheets;
  std::vector<std::vector<const char*>> siblings;
  std::vector<GeoMosaicSheet> entries;
  GeoMosaic spec{};
};

}  // namespace

bool findMapSheets(LPCWSTR folder, MapSheetFolder& found) {
  found = MapSheetFolder{};
  const std::string root = folder ? utf16ToUtf8(folder) : std::string();
  struct stat st;
  if (root.empty() || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(root.c_str(), R_OK) != 0)
    return false;
  const GeoModule* module = geoModule();
  if (!module) return false;
  size_t budget = kMostEntries;
  walk(module, root, "", 0, budget, found);
  return true;
}

HBITMAP createMapSetBitmap(const MapSetGrid& grid, const std::vector<MapSetSheet>& sheets) {
  const GeoModule* module = geoModule();
  if (!module || grid.width <= 0 || grid.height <= 0) return nullptr;
  return newTiledBitmap(grid.width, grid.height, std::make_unique<MosaicSource>(module, grid, sheets));
}

bool forgetMapDrawing(HBITMAP bitmap) {
  if (!bitmap || bitmap->kind != GdiObject::Kind::Bitmap) return false;
  TiledPixels* tiles = tiledPixels(static_cast<BitmapObject*>(static_cast<GdiObject*>(bitmap)));
  if (!tiles) return false;
  tiles->discardDrawing();
  return true;
}
