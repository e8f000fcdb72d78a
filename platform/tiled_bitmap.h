// Bitmaps of any size behind the same HBITMAP: pixels come in square tiles
// from a tile source (a dataset read by windows, on worker threads), a
// bounded cache keeps the clean ones, and the tiles that drawing changed are
// kept in a temporary file, so what was drawn comes back exactly and memory
// does not grow with the map. Levels 1, 2, ... are the picture at 1/2, 1/4,
// ... of its size, for views that shrink it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/raster_internal.h"

constexpr int kTileShift = 8;
constexpr int kTileSide = 1 << kTileShift;
// What a view shows where a tile is not in yet, or could not be read.
constexpr COLORREF kTileBackground = 0x00C0C0C0;

// Reads windows of the picture; one per worker thread, never shared.
class TileReader {
 public:
  virtual ~TileReader() = default;
  // The window [x, x + w) x [y, y + h) of the full-size picture reduced to
  // outW x outH pixels (averaged, or from the file's overviews) into rows of
  // `stride` pixels. False when the pixels cannot be read.
  virtual bool read(int64_t x, int64_t y, int w, int h, int outW, int outH, COLORREF* out, size_t stride) = 0;
};

class TileSource {
 public:
  virtual ~TileSource() = default;
  // A reader of its own for one thread; null when the picture cannot be opened.
  virtual std::unique_ptr<TileReader> newReader() = 0;
};

// A tiled bitmap of width x height (each up to 2^31 - 1); null when no reader
// can be opened.
BitmapObject* newTiledBitmap(int width, int height, std::unique_ptr<TileSource> source);

// Pictures whose pixels take more than this many bytes are read by windows;
// the clean tiles kept take a quarter of it, or what a view needs when more.
uint64_t pictureWindowBudget();
void setPictureWindowBudget(uint64_t bytes);
// Headless runs: a paint waits for the tiles it shows, so scripted runs see
// the same pixels every time. Otherwise a paint shows the background where a
// tile is not in and never waits for the disk.
void setTiledPaintsWait(bool wait);
bool tiledPaintsWait();
// Called from a worker thread when a tile that a paint wanted has come in.
void setTileArrivalWake(void (*wake)());
// Stops every worker (at the end of the run, before the libraries go).
void stopTileWorkers();

class TiledPixels {
 public:
  TiledPixels(int width, int height, std::unique_ptr<TileSource> source);
  ~TiledPixels();
  TiledPixels(const TiledPixels&) = delete;
  TiledPixels& operator=(const TiledPixels&) = delete;

  bool start();  // the first reader; false when the picture cannot be opened
  int width() const { return width_; }
  int height() const { return height_; }
  // The size of level L (1/2^L of the picture, rounded up).
  int64_t levelWidth(int level) const;
  int64_t levelHeight(int level) const;
  int deepestLevel() const { return deepest_; }

  // Runs `draw` on every level-0 tile that [left, right) x [top, bottom)
  // touches, each as a bitmap of its own whose (0, 0) is the picture's
  // (originX, originY), waiting for tiles not in. A tile whose pixels the
  // drawing changed is kept until discardDrawing.
  using TileDraw = std::function<void(BitmapObject& tile, int64_t originX, int64_t originY)>;
  void draw(int64_t left, int64_t top, int64_t right, int64_t bottom, const TileDraw& draw);
  // Rows of level `level` from (x, y), w x h, into `out` (rows of `stride`):
  // pixels outside the level are left alone; tiles not in are waited for
  // when `wait`, else asked for and drawn as kTileBackground. Also asks for
  // the tiles in a margin around the area, ahead of a view moving there.
  // False when some tile was drawn as background.
  bool readArea(int level, int64_t x, int64_t y, int w, int h, COLORREF* out, size_t stride, bool wait,
                bool prefetch);
  // Forgets every drawing: the picture as its source gives it.
  void discardDrawing();
  // Tiles the drawing changed, and bytes of tiles held in memory (for tests).
  size_t drawnTiles() const;
  size_t residentBytes() const;
  void setCacheBudget(uint64_t bytes);  // tests

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  int width_, height_;
  int deepest_ = 0;
};

// The tiled pixels of a bitmap, or null for a whole one.
inline TiledPixels* tiledPixels(const BitmapObject* b) { return b ? b->tiles.get() : nullptr; }
