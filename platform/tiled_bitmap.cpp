// The tiled bitmap: a cache of tiles read on worker threads, the tiles that
// drawing changed kept in an unlinked temporary file, and the levels that a
// shrinking view reads.
#include "platform/tiled_bitmap.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Deletes through the complete TiledPixels type, whose destructor stops the workers and closes the
// spill file.
void TiledPixelsDeleter::operator()(TiledPixels* tiles) const { delete tiles; }

namespace {

// 256 MiB by default. A TiledPixels takes a quarter of it, 64 MiB, when it is built, which is room
// for 256 full tiles of 262144 bytes each.
uint64_t windowBudget = uint64_t(256) << 20;
std::atomic<bool> paintsWait{false};
// Atomic because worker threads load it after every urgent tile they read, while the program
// thread may set it at any time.
std::atomic<void (*)()> arrivalWake{nullptr};

// Tiles per axis stay below 2^23 (2^31 / 256), so a key packs level, row and column.
using Key = uint64_t;
// 28 bits each for column and row, with the level from bit 56 up. For example, keyOf(2, 5, 3) is 2
// << 56 | 3 << 28 | 5, and levelOf, rowOf and columnOf give back 2, 3 and 5.
constexpr uint64_t kCoordMask = (uint64_t(1) << 28) - 1;
Key keyOf(int level, int64_t tx, int64_t ty) {
  return uint64_t(level) << 56 | (uint64_t(ty) & kCoordMask) << 28 | (uint64_t(tx) & kCoordMask);
}
int levelOf(Key k) { return int(k >> 56); }
int64_t columnOf(Key k) { return int64_t(k & kCoordMask); }
int64_t rowOf(Key k) { return int64_t((k >> 28) & kCoordMask); }

// Drawing shows at levels whose pixels each lie within one level-0 tile.
constexpr int kDeepestDrawnLevel = kTileShift;
// Bounds both the worker threads and the readers open at once, the program thread's reader
// included.
constexpr int kWorkers = 2;
// All bits set gives level 255, and no real key has that level because deepest_ stops at 24.
constexpr Key kNoKey = ~Key(0);
// 256 x 256 x 4 = 262144 bytes. Each spill slot and each tile counted in viewNeed takes this full
// size, even an edge tile that is narrower.
constexpr size_t kSlotBytes = size_t(kTileSide) * kTileSide * sizeof(COLORREF);

// The pixels are not set here: callers either read into them or fill them. A null return is
// treated as a failed allocation.
BitmapObject* blankTile(int w, int h) {
  BitmapObject* b = newBitmap(w, h, 32);
  return b;
}

// The unlinked file beside nothing: gone with the process, however it ends.
int openSpillFile() {
  const char* dir = std::getenv("TMPDIR");
  // Falls back to /tmp when TMPDIR is unset or empty.
  std::string folder = dir && *dir ? dir : "/tmp";
#ifdef O_TMPFILE
  // O_TMPFILE makes a file with no name in the folder. Where the filesystem refuses it, the named
  // file below is used instead.
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string name = folder + "/kestra-tiles-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  // The name is removed at once, so the file lives only as long as the descriptor. When both
  // attempts fail, -1 is returned and spill marks spilling as failed.
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

}  // namespace

// State behind one TiledPixels. The fields below Tile belong to the program thread; the queues,
// arrivals and stop flag are guarded by m and shared with the workers; the readers have their own
// mutex.
struct TiledPixels::Impl {
  TiledPixels& owner;
  std::unique_ptr<TileSource> source;
  // Readers are lent to whichever thread reads a tile. Each holds its own copy
  // of the file's tile index (about 10 MB for a GeoTIFF of 200000 x 200000
  // pixels), so there are never more of them than workers.
  std::mutex readersMutex;
  std::condition_variable readerFree;
  std::vector<std::unique_ptr<TileReader>> idleReaders;
  int readersOut = 0;  // lent or being opened

  // Waits until an idle reader exists or fewer than kWorkers are out or idle. The count is raised
  // before unlocking, so a second borrower sees the slot as taken while newReader, which may be
  // slow, runs outside the lock. The result may be null, and the caller must still hand it to
  // returnReader to release the count.
  std::unique_ptr<TileReader> borrowReader() {
    std::unique_lock<std::mutex> lock(readersMutex);
    readerFree.wait(
        lock, [this] { return !idleReaders.empty() || readersOut + int(idleReaders.size()) < kWorkers; });
    ++readersOut;
    if (!idleReaders.empty()) {
      std::unique_ptr<TileReader> r = std::move(idleReaders.back());
      idleReaders.pop_back();
      return r;
    }
    lock.unlock();
    return source ? source->newReader() : nullptr;
  }

  // A reader that could not be opened leaves room for another attempt.
  void returnReader(std::unique_ptr<TileReader> r) {
    {
      std::lock_guard<std::mutex> lock(readersMutex);
      // The count drops even for a null reader, which is how a failed newReader frees its slot.
      --readersOut;
      if (r) idleReaders.push_back(std::move(r));
    }
    readerFree.notify_one();
  }

  // Program thread only.
  struct Tile {
    std::unique_ptr<BitmapObject> pixels;
    // A stamp from clock, raised on every install and every residentTile; evict drops the smallest
    // stamp first.
    uint64_t lastUse = 0;
  };
  std::unordered_map<Key, Tile> resident;
  // The sum of pixel bytes of the tiles in resident, which evict compares against budget().
  size_t bytes = 0;
  uint64_t clock = 0;
  uint64_t baseBudget = 0;
  // Bytes of the tiles around the last prefetching view, set by readArea.
  uint64_t viewNeed = 0;
  std::unordered_set<Key> drawn;     // level-0 tiles whose pixels drawing changed
  std::unordered_set<Key> newer;     // drawn, in memory and newer than their copy in the file
  std::unordered_set<Key> overlaid;  // deeper tiles showing some drawing
  // Byte offset in the spill file for each drawn level-0 tile ever written there. It is given once
  // and reused by later writes of the same tile.
  std::unordered_map<Key, uint64_t> slots;
  int spillFd = -1;
  bool spillFailed = false;
  // The offset where the next new slot starts; it grows by kSlotBytes per slot.
  uint64_t spillEnd = 0;

  // Shared with the workers.
  struct Arrival {
    Key key;
    std::unique_ptr<BitmapObject> pixels;
  };
  std::mutex m;
  std::condition_variable work, arrived;
  // Workers take from urgent before ahead.
  std::deque<Key> urgent, ahead;
  // queued holds a key from request until collect takes its arrival, so a tile is read only once
  // at a time. inFlight holds the keys a worker has popped and is reading.
  std::unordered_set<Key> queued, inFlight;
  std::vector<Arrival> arrivals;
  bool stopping = false;
  std::vector<std::thread> workers;

  explicit Impl(TiledPixels& o, std::unique_ptr<TileSource> s) : owner(o), source(std::move(s)) {}

  // The larger of the base budget and one and a half times the view's need. For example, 300 tiles
  // near the view give 300 x 262144 x 1.5, about 118 MB, which is above the 64 MiB default.
  uint64_t budget() const { return std::max(baseBudget, viewNeed + viewNeed / 2); }

  // Rounds up: a level 1000 pixels wide has (1000 + 255) >> 8 = 4 tiles.
  int64_t tilesAcross(int level) const { return (owner.levelWidth(level) + kTileSide - 1) >> kTileShift; }
  int64_t tilesDown(int level) const { return (owner.levelHeight(level) + kTileSide - 1) >> kTileShift; }
  int tileWidth(Key k) const {
    // Edge tiles are cut to the level's size: with a level width of 1000, column 3 is min(256,
    // 1000 - 768) = 232 wide.
    return int(std::min<int64_t>(kTileSide, owner.levelWidth(levelOf(k)) - (columnOf(k) << kTileShift)));
  }
  int tileHeight(Key k) const {
    return int(std::min<int64_t>(kTileSide, owner.levelHeight(levelOf(k)) - (rowOf(k) << kTileShift)));
  }

  // A tile as its source gives it; the background where it cannot be read.
  std::unique_ptr<BitmapObject> readTile(TileReader* from, Key k) {
    const int w = tileWidth(k), h = tileHeight(k);
    std::unique_ptr<BitmapObject> tile(blankTile(w, h));
    if (!tile) return nullptr;
    const int level = levelOf(k);
    const int64_t x = columnOf(k) << (kTileShift + level), y = rowOf(k) << (kTileShift + level);
    const int64_t fullW = std::min<int64_t>(int64_t(kTileSide) << level, owner.width() - x);
    const int64_t fullH = std::min<int64_t>(int64_t(kTileSide) << level, owner.height() - y);
    bool read = false;
    try {
      read = from && from->read(x, y, int(fullW), int(fullH), w, h, tile->row(0), size_t(w));
    } catch (const std::exception&) {
      read = false;
    }
    if (!read) std::fill(tile->pixels.begin(), tile->pixels.end(), kTileBackground);
    return tile;
  }

  void startWorkers() {
    for (int i = 0; i < kWorkers; ++i) {
      try {
        workers.emplace_back([this] { workLoop(); });
      } catch (const std::system_error&) {
        break;  // the program thread reads what it waits for itself
      }
    }
  }

  // The key is marked in flight under m, so fetch will wait for it rather than take it back. The
  // read runs outside the lock, and the result is posted to arrivals for the program thread to
  // collect. Only tiles from urgent call the wake hook.
  void workLoop() {
    for (;;) {
      Key k;
      bool wanted;
      {
        std::unique_lock<std::mutex> lock(m);
        work.wait(lock, [this] { return stopping || !urgent.empty() || !ahead.empty(); });
        // Returns even if keys are still queued; stopWorkers clears the queues anyway.
        if (stopping) return;
        wanted = !urgent.empty();
        std::deque<Key>& from = wanted ? urgent : ahead;
        k = from.front();
        from.pop_front();
        inFlight.insert(k);
      }
      std::unique_ptr<TileReader> reader = borrowReader();
      std::unique_ptr<BitmapObject> tile = readTile(reader.get(), k);
      returnReader(std::move(reader));
      {
        std::lock_guard<std::mutex> lock(m);
        inFlight.erase(k);
        arrivals.push_back({k, std::move(tile)});
      }
      arrived.notify_all();
      if (wanted)
        if (void (*wake)() = arrivalWake.load()) wake();
    }
  }

  void stopWorkers() {
    {
      std::lock_guard<std::mutex> lock(m);
      stopping = true;
      urgent.clear();
      ahead.clear();
    }
    work.notify_all();
    for (std::thread& t : workers)
      if (t.joinable()) t.join();
    // With the list empty, a later call, such as the destructor's after stopTileWorkers ran at
    // exit, joins nothing.
    workers.clear();
  }

  // Tiles the workers brought in, into the cache; `keep` stays in memory.
  void collect(Key keep = kNoKey) {
    std::vector<Arrival> taken;
    {
      std::lock_guard<std::mutex> lock(m);
      taken.swap(arrivals);
      for (const Arrival& a : taken) queued.erase(a.key);
    }
    for (Arrival& a : taken) install(a.key, std::move(a.pixels));
    if (!taken.empty()) evict(keep);
  }

  void install(Key k, std::unique_ptr<BitmapObject> pixels, bool fromFile = false) {
    // A tile already in memory wins over an arrival, since the resident copy may hold drawing.
    if (!pixels || resident.count(k)) return;
    // A drawn tile comes back from the file, never from the source.
    if (levelOf(k) == 0 && drawn.count(k) && !fromFile) return;
    // A deeper tile gets the drawing under it before it enters the cache; markDrawn updates only
    // tiles already in.
    if (levelOf(k) > 0) overlayDrawing(k, *pixels);
    bytes += pixels->pixels.size() * sizeof(COLORREF);
    resident[k] = Tile{std::move(pixels), ++clock};
  }

  void evict(Key keep) {
    // The search is linear over resident for each tile dropped. When nothing can be dropped, the
    // cache stays over budget.
    while (bytes > budget()) {
      auto oldest = resident.end();
      for (auto it = resident.begin(); it != resident.end(); ++it) {
        if (it->first == keep) continue;
        if (newer.count(it->first) && spillFailed) continue;  // only memory holds it
        if (oldest == resident.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
      }
      if (oldest == resident.end()) return;
      // A tile newer than its file copy is written out before it is dropped. If that write fails,
      // spillFailed is now set, so the next pass skips the tile and leaves it in memory.
      if (newer.count(oldest->first) && !spill(oldest->first, *oldest->second.pixels)) continue;
      bytes -= oldest->second.pixels->pixels.size() * sizeof(COLORREF);
      resident.erase(oldest);
    }
  }

  bool spill(Key k, const BitmapObject& tile) {
    // The file is opened on the first spill. After a failure it is not tried again until
    // discardDrawing resets spillFailed.
    if (spillFd < 0 && !spillFailed) spillFd = openSpillFile();
    if (spillFd < 0) {
      spillFailed = true;
      return false;
    }
    auto slot = slots.find(k);
    // A tile written before goes back to its own slot; a new one gets the next kSlotBytes slot, so
    // offsets stay fixed even for narrower edge tiles.
    uint64_t at = slot != slots.end() ? slot->second : spillEnd;
    const size_t n = tile.pixels.size() * sizeof(COLORREF);
    const char* data = reinterpret_cast<const char*>(tile.pixels.data());
    for (size_t done = 0; done < n;) {
      ssize_t put = pwrite(spillFd, data + done, n - done, off_t(at + done));
      // An interrupted write is retried, and a short write continues from where it stopped.
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        spillFailed = true;
        return false;
      }
      done += size_t(put);
    }
    if (slot == slots.end()) {
      slots[k] = at;
      spillEnd += kSlotBytes;
    }
    // The file now matches memory, so evict may drop the tile.
    newer.erase(k);
    return true;
  }

  // A drawn tile that is not resident has a slot, because evict drops newer tiles only after spill
  // succeeds. An error or end of file while reading gives background pixels.
  std::unique_ptr<BitmapObject> unspill(Key k) {
    auto slot = slots.find(k);
    std::unique_ptr<BitmapObject> tile(blankTile(tileWidth(k), tileHeight(k)));
    if (!tile || slot == slots.end()) return tile;
    const size_t n = tile->pixels.size() * sizeof(COLORREF);
    char* data = reinterpret_cast<char*>(tile->pixels.data());
    for (size_t done = 0; done < n;) {
      ssize_t got = pread(spillFd, data + done, n - done, off_t(slot->second + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        std::fill(tile->pixels.begin(), tile->pixels.end(), kTileBackground);
        break;
      }
      done += size_t(got);
    }
    return tile;
  }

  // The drawing on level-0 tile `child` averaged into deeper tile `parent`;
  // only the blocks over the child's pixels [x0, x1) x [y0, y1) change. The
  // sums are kept apart: a block at level 8 holds 65536 pixels.
  void reduceInto(Key child, const BitmapObject& from, Key parent, BitmapObject& into, int x0 = 0, int y0 = 0,
                  int x1 = kTileSide, int y1 = kTileSide) {
    const int level = levelOf(parent);
    const int64_t left = ((columnOf(child) << kTileShift) >> level) - (columnOf(parent) << kTileShift);
    const int64_t top = ((rowOf(child) << kTileShift) >> level) - (rowOf(parent) << kTileShift);
    const int side = 1 << level;
    x1 = std::min(x1, from.width);
    y1 = std::min(y1, from.height);
    if (x0 >= x1 || y0 >= y1) return;
    for (int r = y0 >> level; r <= (y1 - 1) >> level; ++r) {
      const int64_t y = top + r;
      // Parent rows past an edge tile's height are skipped.
      if (y < 0 || y >= into.height) continue;
      const int by0 = r << level, by1 = std::min(from.height, by0 + side);
      COLORREF* out = into.row(int(y));
      for (int c = x0 >> level; c <= (x1 - 1) >> level; ++c) {
        const int64_t x = left + c;
        if (x < 0 || x >= into.width) continue;
        const int bx0 = c << level, bx1 = std::min(from.width, bx0 + side);
        uint32_t red = 0, green = 0, blue = 0;
        for (int sy = by0; sy < by1; ++sy) {
          const COLORREF* in = from.row(sy);
          for (int sx = bx0; sx < bx1; ++sx) {
            red += GetRValue(in[sx]);
            green += GetGValue(in[sx]);
            blue += GetBValue(in[sx]);
          }
        }
        const uint32_t area = uint32_t((bx1 - bx0) * (by1 - by0));
        out[x] = RGB((red + area / 2) / area, (green + area / 2) / area, (blue + area / 2) / area);
      }
    }
  }

  // A deeper tile fresh from the source shows what was drawn under it.
  void overlayDrawing(Key parent, BitmapObject& into) {
    const int level = levelOf(parent);
    // Past level 8 a pixel would span several level-0 tiles, so no overlay is made.
    if (drawn.empty() || level > kDeepestDrawnLevel) return;
    const int64_t c0 = columnOf(parent) << level, r0 = rowOf(parent) << level;
    const int64_t c1 = std::min(c0 + (int64_t(1) << level), tilesAcross(0));
    const int64_t r1 = std::min(r0 + (int64_t(1) << level), tilesDown(0));
    std::vector<Key> children;
    // The smaller of the two is walked: the 2^L x 2^L children under the parent, or the drawn set.
    // At level 3 the parent covers 64 children, so with 10 drawn tiles the set is scanned instead.
    if (size_t((c1 - c0) * (r1 - r0)) < drawn.size()) {
      for (int64_t r = r0; r < r1; ++r)
        for (int64_t c = c0; c < c1; ++c)
          if (drawn.count(keyOf(0, c, r))) children.push_back(keyOf(0, c, r));
    } else {
      for (Key k : drawn)
        if (columnOf(k) >= c0 && columnOf(k) < c1 && rowOf(k) >= r0 && rowOf(k) < r1) children.push_back(k);
    }
    for (Key child : children) {
      auto in = resident.find(child);
      if (in != resident.end()) {
        reduceInto(child, *in->second.pixels, parent, into);
      } else if (std::unique_ptr<BitmapObject> back = unspill(child)) {
        reduceInto(child, *back, parent, into);
      }
    }
    // Marks the tile so that discardDrawing drops it and it is read again clean.
    if (!children.empty()) overlaid.insert(parent);
  }

  // A level-0 tile that drawing changed within [x0, x1) x [y0, y1): kept, and
  // shown at the levels in memory.
  void markDrawn(Key k, const BitmapObject& tile, int x0, int y0, int x1, int y1) {
    drawn.insert(k);
    newer.insert(k);
    // Only parents in memory change here; the others get the drawing when install loads them.
    for (int level = 1; level <= std::min(owner.deepestLevel(), kDeepestDrawnLevel); ++level) {
      Key parent = keyOf(level, columnOf(k) >> level, rowOf(k) >> level);
      auto it = resident.find(parent);
      if (it == resident.end()) continue;
      reduceInto(k, tile, parent, *it->second.pixels, x0, y0, x1, y1);
      overlaid.insert(parent);
    }
  }

  BitmapObject* residentTile(Key k) {
    auto it = resident.find(k);
    if (it == resident.end()) return nullptr;
    it->second.lastUse = ++clock;
    return it->second.pixels.get();
  }

  // Asks the workers for tiles not in, `first` ones ahead of the rest.
  void request(const std::vector<Key>& keys, bool first) {
    bool any = false;
    {
      std::lock_guard<std::mutex> lock(m);
      for (Key k : keys) {
        if (queued.count(k)) {
          if (!first || inFlight.count(k)) continue;
          auto at = std::find(ahead.begin(), ahead.end(), k);
          if (at == ahead.end()) continue;
          ahead.erase(at);
        }
        queued.insert(k);
        (first ? urgent : ahead).push_back(k);
        any = true;
      }
    }
    if (any) work.notify_all();
  }

  // The tile, waiting for it: read here when no worker has taken it yet.
  BitmapObject* fetch(Key k) {
    // Collecting first means a tile that just arrived is found in memory.
    collect(k);
    if (BitmapObject* t = residentTile(k)) return t;
    if (levelOf(k) == 0 && drawn.count(k)) {
      install(k, unspill(k), true);
      // It came from the file, so the file copy is current.
      newer.erase(k);
      evict(k);
      return residentTile(k);
    }
    {
      std::unique_lock<std::mutex> lock(m);
      // A key still in a queue is taken back and read on this thread, rather than waiting behind
      // other tiles.
      if (queued.count(k) && !inFlight.count(k)) {
        for (std::deque<Key>* q : {&urgent, &ahead}) {
          auto at = std::find(q->begin(), q->end(), k);
          if (at != q->end()) q->erase(at);
        }
        queued.erase(k);
      }
      if (queued.count(k)) {
        // Returns when the worker has posted the tile; that includes a tile that arrived after the
        // collect above.
        arrived.wait(lock, [&] {
          return !inFlight.count(k) &&
                 std::any_of(arrivals.begin(), arrivals.end(), [k](const Arrival& a) { return a.key == k; });
        });
        lock.unlock();
        collect(k);
        return residentTile(k);
      }
    }
    std::unique_ptr<TileReader> reader = borrowReader();
    install(k, readTile(reader.get(), k));
    returnReader(std::move(reader));
    evict(k);
    return residentTile(k);
  }

  // Keys of the tiles of `level` over the area, nearest the centre first.
  std::vector<Key> tilesOver(int level, int64_t x0, int64_t y0, int64_t x1, int64_t y1) const {
    std::vector<Key> keys;
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min(x1, owner.levelWidth(level));
    y1 = std::min(y1, owner.levelHeight(level));
    if (x0 >= x1 || y0 >= y1) return keys;
    for (int64_t r = y0 >> kTileShift; r <= (y1 - 1) >> kTileShift; ++r)
      for (int64_t c = x0 >> kTileShift; c <= (x1 - 1) >> kTileShift; ++c) keys.push_back(keyOf(level, c, r));
    return keys;
  }
};

namespace {
std::mutex liveMutex;
std::vector<TiledPixels::Impl*>& live() {
  // Never freed, so static destruction cannot remove it while stopTileWorkers, run at exit, still
  // reads it.
  static auto* set = new std::vector<TiledPixels::Impl*>;
  return *set;
}
}  // namespace

TiledPixels::TiledPixels(int width, int height, std::unique_ptr<TileSource> source)
    : impl_(std::make_unique<Impl>(*this, std::move(source))), width_(width), height_(height) {
  while (deepest_ < 24 && (levelWidth(deepest_) > kTileSide || levelHeight(deepest_) > kTileSide)) ++deepest_;
  // Read once here; a later setPictureWindowBudget does not change bitmaps that already exist.
  impl_->baseBudget = pictureWindowBudget() / 4;
}

TiledPixels::~TiledPixels() {
  {
    std::lock_guard<std::mutex> lock(liveMutex);
    // Taken out of the live list first, so stopTileWorkers cannot reach an Impl that is being
    // destroyed.
    std::erase(live(), impl_.get());
  }
  // The workers use the Impl's members, so they are joined before impl_ is destroyed.
  impl_->stopWorkers();
  if (impl_->spillFd >= 0) close(impl_->spillFd);
}

// The first tile is read here without readTile, since readTile would hide a failure behind
// background. It is installed before the workers start. The exit hook is registered once per
// process.
bool TiledPixels::start() {
  if (!impl_->source) return false;
  std::unique_ptr<TileReader> reader = impl_->borrowReader();
  if (!reader) {
    // Gives back the count that borrowReader took for the reader that failed to open.
    impl_->returnReader(nullptr);
    return false;
  }
  // A file whose first tile cannot be read is refused rather than shown as
  // background everywhere.
  auto first = std::make_unique<BitmapObject>();
  const Key k = keyOf(0, 0, 0);
  const int w = impl_->tileWidth(k), h = impl_->tileHeight(k);
  bool read = first->pixels.allocate(size_t(w) * size_t(h));
  if (read) {
    first->width = w;
    first->height = h;
    read = reader->read(0, 0, w, h, w, h, first->row(0), size_t(w));
  }
  impl_->returnReader(std::move(reader));
  if (!read) return false;
  impl_->install(k, std::move(first));
  impl_->startWorkers();
  std::lock_guard<std::mutex> lock(liveMutex);
  live().push_back(impl_.get());
  // Workers stop before the libraries they read with unload at exit.
  static const bool stopAtExit = std::atexit(stopTileWorkers) == 0;
  (void)stopAtExit;
  return true;
}

int64_t TiledPixels::levelWidth(int level) const {
  // Rounds up: a width of 1000 at level 3 gives (1000 + 7) >> 3 = 125.
  return (int64_t(width_) + (int64_t(1) << level) - 1) >> level;
}
int64_t TiledPixels::levelHeight(int level) const {
  return (int64_t(height_) + (int64_t(1) << level) - 1) >> level;
}

void TiledPixels::draw(int64_t left, int64_t top, int64_t right, int64_t bottom, const TileDraw& drawTile) {
  Impl& d = *impl_;
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, width_);
  bottom = std::min<int64_t>(bottom, height_);
  if (left >= right || top >= bottom) return;
  d.collect();
  std::vector<Key> keys = d.tilesOver(0, left, top, right, bottom);
  // Many tiles at once (a copy of the whole screen back into the map): the
  // workers read ahead of the drawing.
  if (keys.size() > 2) {
    std::vector<Key> missing;
    for (Key k : keys)
      if (!d.resident.count(k) && !d.drawn.count(k)) missing.push_back(k);
    d.request(missing, true);
  }
  // Reused across calls to hold the pixels of the area as they were before the drawing.
  static thread_local std::vector<COLORREF> before;
  for (Key k : keys) {
    BitmapObject* tile = d.fetch(k);
    if (!tile) continue;
    const int64_t ox = columnOf(k) << kTileShift, oy = rowOf(k) << kTileShift;
    const int x0 = int(std::max(left - ox, int64_t(0))), x1 = int(std::min<int64_t>(right - ox, tile->width));
    const int y0 = int(std::max(top - oy, int64_t(0))),
              y1 = int(std::min<int64_t>(bottom - oy, tile->height));
    const size_t n = size_t(x1 - x0);
    before.resize(n * size_t(y1 - y0));
    for (int y = y0; y < y1; ++y) std::memcpy(&before[size_t(y - y0) * n], tile->row(y) + x0, n * 4);
    // Only the area clipped to the tile is compared, so changes the callback makes outside it do
    // not mark the tile drawn.
    drawTile(*tile, ox, oy);
    bool changed = false;
    for (int y = y0; y < y1 && !changed; ++y)
      changed = std::memcmp(&before[size_t(y - y0) * n], tile->row(y) + x0, n * 4) != 0;
    // A tile whose pixels come out the same is not kept in the file.
    if (changed) d.markDrawn(k, *tile, x0, y0, x1, y1);
  }
  // fetch shields each tile it returns from eviction; the whole cache is brought back within
  // budget here, once the drawing is done.
  d.evict(kNoKey);
}

bool TiledPixels::readArea(int level, int64_t x, int64_t y, int w, int h, COLORREF* out, size_t stride,
                           bool wait, bool prefetch) {
  Impl& d = *impl_;
  // x, y, w and h are pixels of the clamped level.
  level = std::clamp(level, 0, deepest_);
  d.collect();
  const int64_t x1 = x + w, y1 = y + h;
  std::vector<Key> keys = d.tilesOver(level, x, y, x1, y1);
  std::vector<Key> missing;
  for (Key k : keys)
    if (!d.resident.count(k) && !(level == 0 && d.drawn.count(k))) missing.push_back(k);
  if (prefetch) {
    // What the view needs, with a margin on every side, sets how much stays in.
    const int64_t margin = std::max<int64_t>(kTileSide, std::max(w, h) / 2);
    std::vector<Key> around = d.tilesOver(level, x - margin, y - margin, x1 + margin, y1 + margin);
    d.viewNeed = uint64_t(around.size()) * kSlotBytes;
    std::vector<Key> next;
    for (Key k : around)
      if (!d.resident.count(k) && !(level == 0 && d.drawn.count(k))) next.push_back(k);
    {
      // Tiles asked for ahead of an earlier view that this one no longer needs.
      std::lock_guard<std::mutex> lock(d.m);
      // Keys in ahead are not in flight yet, so dropping them here means no worker will read them.
      for (Key k : d.ahead) d.queued.erase(k);
      d.ahead.clear();
    }
    d.request(missing, true);
    // Scripted runs wait for what each paint shows and read nothing ahead:
    // their first paint shares the processor with nothing.
    if (!paintsWait) d.request(next, false);
  } else if (wait && missing.size() > 2) {
    // More than two waited-for tiles are read by the workers in parallel while fetch waits on each
    // in turn.
    d.request(missing, true);
  }
  bool whole = true;
  for (Key k : keys) {
    BitmapObject* tile = nullptr;
    if (wait) {
      tile = d.fetch(k);
    } else {
      tile = d.residentTile(k);
      // A drawn level-0 tile is never asked of the workers, so it is read from the file here even
      // when not waiting.
      if (!tile && level == 0 && d.drawn.count(k)) tile = d.fetch(k);  // from our own file
      if (!tile) d.request({k}, true);
    }
    const int64_t ox = columnOf(k) << kTileShift, oy = rowOf(k) << kTileShift;
    const int64_t tw = d.tileWidth(k), th = d.tileHeight(k);
    const int64_t cx0 = std::max(x, ox), cx1 = std::min(x1, ox + tw);
    const int64_t cy0 = std::max(y, oy), cy1 = std::min(y1, oy + th);
    for (int64_t r = cy0; r < cy1; ++r) {
      // Only the part of the area that the tile covers is written; pixels outside the level are
      // never touched.
      COLORREF* to = out + size_t(r - y) * stride + size_t(cx0 - x);
      if (tile)
        std::memcpy(to, tile->row(int(r - oy)) + (cx0 - ox), size_t(cx1 - cx0) * 4);
      else
        std::fill(to, to + (cx1 - cx0), kTileBackground);
    }
    whole = whole && tile;
  }
  d.evict(kNoKey);
  return whole;
}

void TiledPixels::discardDrawing() {
  Impl& d = *impl_;
  d.collect();
  // Drawn level-0 tiles in memory are dropped along with the deeper tiles that show drawing, so
  // all of them are read again from the source.
  for (Key k : d.drawn) d.overlaid.insert(k);
  for (Key k : d.overlaid) {
    auto it = d.resident.find(k);
    if (it == d.resident.end()) continue;
    d.bytes -= it->second.pixels->pixels.size() * sizeof(COLORREF);
    d.resident.erase(it);
  }
  d.overlaid.clear();
  d.drawn.clear();
  d.newer.clear();
  d.slots.clear();
  d.spillEnd = 0;
  // Truncating lets the next spill start again from offset 0. If truncation fails, the file is
  // closed, and the next spill opens a new one.
  if (d.spillFd >= 0 && ftruncate(d.spillFd, 0) != 0) {
    close(d.spillFd);
    d.spillFd = -1;
  }
  d.spillFailed = false;
}

size_t TiledPixels::drawnTiles() const { return impl_->drawn.size(); }
size_t TiledPixels::residentBytes() const { return impl_->bytes; }
// Replaces the base budget; the cache shrinks at the next collect, draw or readArea.
void TiledPixels::setCacheBudget(uint64_t bytes) { impl_->baseBudget = bytes; }

BitmapObject* newTiledBitmap(int width, int height, std::unique_ptr<TileSource> source) {
  // Non-positive sizes and a missing source give null before anything is allocated.
  if (width <= 0 || height <= 0 || !source) return nullptr;
  try {
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->tiles.reset(new TiledPixels(width, height, std::move(source)));
    // On failure, the unique_ptr frees the bitmap together with its tiles.
    if (!bitmap->tiles->start()) return nullptr;
    return bitmap.release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

uint64_t pictureWindowBudget() { return windowBudget; }
// Kept at 1 byte or more.
void setPictureWindowBudget(uint64_t bytes) { windowBudget = std::max<uint64_t>(bytes, 1); }
void setTiledPaintsWait(bool wait) { paintsWait = wait; }
bool tiledPaintsWait() { return paintsWait; }
void setTileArrivalWake(void (*wake)()) { arrivalWake = wake; }

void stopTileWorkers() {
  std::lock_guard<std::mutex> lock(liveMutex);
  // Each bitmap stays in the list from a successful start until its destructor.
  for (TiledPixels::Impl* impl : live()) impl->stopWorkers();
}
